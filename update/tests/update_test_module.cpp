// A minimal module with the update client built in, as a plug-in module has it.
#include "update/update_check.h"

extern "C" __declspec(dllexport) void QelmarTestStartUpdateCheck(const char* id, const char* name, const char* version)
{
    qelmar::StartUpdateCheck(id, name, version);
}
