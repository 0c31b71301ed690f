// The authors' credit line the host shows as the filter's maker; set at build time.
#pragma once

extern const char makerCredit[];
