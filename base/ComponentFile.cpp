#include "base/ComponentFile.h"

#include "base/Handles.h"
#include "base/Module.h"
#include "base/Paths.h"

namespace base {

namespace {

bool ReadAt(HANDLE file, LONG offset, void* into, DWORD size) {
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    DWORD read = 0;
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::ReadFile(file, into, size, &read, nullptr) &&
           read == size;
}

const wchar_t* ArchitectureName(WORD machine) {
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return L"32-bit";
    case IMAGE_FILE_MACHINE_AMD64: return L"64-bit";
    case IMAGE_FILE_MACHINE_ARM64: return L"ARM64";
    default: return L"another";
    }
}

}  // namespace

WORD PeMachine(const std::wstring& file) {
    const UniqueFile handle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return IMAGE_FILE_MACHINE_UNKNOWN;
    IMAGE_DOS_HEADER dos{};
    if (!ReadAt(handle.get(), 0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0)
        return IMAGE_FILE_MACHINE_UNKNOWN;
    struct {
        DWORD signature;
        IMAGE_FILE_HEADER file;
    } nt{};
    if (!ReadAt(handle.get(), dos.e_lfanew, &nt, sizeof nt) || nt.signature != IMAGE_NT_SIGNATURE)
        return IMAGE_FILE_MACHINE_UNKNOWN;
    return nt.file.Machine;
}

WORD ProgramMachine() {
#if defined(_M_X64) || defined(__x86_64__)
    return IMAGE_FILE_MACHINE_AMD64;
#elif defined(_M_ARM64) || defined(__aarch64__)
    return IMAGE_FILE_MACHINE_ARM64;
#else
    return IMAGE_FILE_MACHINE_I386;
#endif
}

std::wstring ComponentFileProblem(const std::wstring& path, WORD programMachine) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return L"The file \"" + path + L"\" is missing: it must be beside the program";
    const WORD machine = PeMachine(path);
    if (machine == IMAGE_FILE_MACHINE_UNKNOWN || machine == programMachine) return {};
    return L"The file \"" + path + L"\" is for the other architecture: it is " + ArchitectureName(machine) +
           L", this program is " + ArchitectureName(programMachine);
}

Dispatch CreateObjectBeside(std::wstring_view progId, const std::wstring& fileName) {
    try {
        return CreateObject(progId);
    } catch (const AutomationError& e) {
        const std::wstring problem = ComponentFileProblem(FolderPart(ModulePath()) + fileName);
        if (problem.empty()) throw;
        throw AutomationError(e.hresult(), {}, 0, {}, problem + L", ProgID: \"" + std::wstring(progId) + L"\"");
    }
}

}  // namespace base
