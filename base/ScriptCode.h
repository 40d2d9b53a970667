// The procedures of a script's code object (the script control's CodeObject), listed without the
// control's Procedures: Wine's JScript faults building the type information Procedures reads when a
// global variable holds an object of another component, the most common script pattern.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace base {

// The names of the code object's procedures, in the engine's order. An engine that enumerates its
// names (IDispatchEx::GetNextDispID: JScript) is asked for them, and a name counts when it may be
// called (its member properties say so, or its value is a script function); an engine that does not
// (VBScript under Wine) is read from its own type information, which lists only its procedures.
// Raises WinError when the engine offers neither.
std::vector<std::wstring> CodeObjectProcedures(IDispatch* code);

}  // namespace base
