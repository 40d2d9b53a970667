// Why a component that the program finds beside itself (by its manifest) could not be created: the
// file is missing, or it is built for the other architecture. Creation itself only says "Access denied."
// under Wine, which names neither.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "base/Automation.h"

namespace base {

// The machine type of a PE file (IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_AMD64, ...);
// IMAGE_FILE_MACHINE_UNKNOWN when the file cannot be read or is no PE image.
WORD PeMachine(const std::wstring& file);

// The machine type this program runs as.
WORD ProgramMachine();

// What is wrong with the file at path for a program of machine programMachine: that it is missing, or
// for the other architecture, with the path; empty when neither can be told.
std::wstring ComponentFileProblem(const std::wstring& path, WORD programMachine = ProgramMachine());

// CreateObject, where a failure names the cause when it is the file beside the program (fileName):
// "<cause>, ProgID: "X"" in place of the system's text; other failures stay as CreateObject raises them.
Dispatch CreateObjectBeside(std::wstring_view progId, const std::wstring& fileName);

}  // namespace base
