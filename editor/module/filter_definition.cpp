#include "editor/module/filter_definition.h"

#include "editor/dialog/config_dialog.h"
#include "editor/instance/denoiser_instance.h"
#include "editor/instance/host_procedures.h"
#include "editor/instance/saved_settings.h"
#include "editor/module/maker_credit.h"

namespace {

// The host reads this as "a separate destination frame, geometry unchanged".
constexpr long separateDestination = 1;

}  // namespace

long TAVIK_CDECL denoiseParam(FilterActivation*, const HostFunctions*) {
  return separateDestination;
}

FilterDefinition denoiserDefinition = {
    nullptr,  // next, previous and module: the host's, set in its own copy
    nullptr,
    nullptr,
    "Tavik Denoiser",
    "Denoise video with an advanced algorithm.",
    makerCredit,
    nullptr,
    static_cast<int>(sizeof(DenoiserInstance)),
    denoiseInit,
    nullptr,
    denoiseRun,
    denoiseParam,
    denoiseConfig,
    nullptr,  // no summary text in the filter list
    denoiseStart,
    denoiseEnd,
    &denoiserScriptObject,  // saved jobs and settings carry the four settings
    denoiseScriptString,
    nullptr,
    nullptr,
    nullptr,
    denoiseCopy,  // a copy must not share, and later free, the original's buffers
};
