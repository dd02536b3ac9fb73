#include "rev_controller.h"

using namespace Steinberg;

namespace qelmar {

FUnknown* RevController::createInstance(void*)
{
    return static_cast<Vst::IEditController*>(new RevController);
}

}  // namespace qelmar
