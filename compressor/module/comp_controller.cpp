#include "comp_controller.h"

using namespace Steinberg;

namespace qelmar {

FUnknown* CompController::createInstance(void*)
{
    return static_cast<Vst::IEditController*>(new CompController);
}

}  // namespace qelmar
