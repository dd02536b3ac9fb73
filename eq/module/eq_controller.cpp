#include "eq_controller.h"

using namespace Steinberg;

namespace qelmar {

FUnknown* EqController::createInstance(void*)
{
    return static_cast<Vst::IEditController*>(new EqController);
}

}  // namespace qelmar
