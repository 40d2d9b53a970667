// The procedures of a script's code object (the script control's CodeObject), listed without the
// control's Procedures: Wine's JScript faults building the type information Procedures reads when a
// global variable holds an object of another component, the most common script pattern.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace base {

// The names of the code object's procedures, in the engine's order; listing never runs one. The
// language decides how: JScript enumerates its names (IDispatchEx::GetNextDispID), and a name counts
// when it may be called (its member properties say so, or its value is a script function: reading a
// JScript variable runs no code). Every other language is read from its type information, which
// lists only its procedures; where that is missing, a name it enumerates counts only when its member
// properties say it may be called, as reading a VBScript procedure's value would run it. Raises
// WinError when the engine offers neither.
std::vector<std::wstring> CodeObjectProcedures(IDispatch* code, const std::wstring& language);

}  // namespace base
