// The product's web page, which the dialog's web button opens; set at build time.
#pragma once

extern const char webPageAddress[];
