#include "max_controller.h"

using namespace Steinberg;

namespace qelmar {

FUnknown* MaxController::createInstance(void*)
{
    return static_cast<Vst::IEditController*>(new MaxController);
}

}  // namespace qelmar
