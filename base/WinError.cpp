#include "WinError.h"

#include <cstdio>

#include "Text.h"

namespace base {

namespace {

// Texts for codes the system leaves undescribed (Wine knows few COM codes): the automation layer's
// and the script engines' own words, as their hosts show them.
struct KnownText {
    // In kKnownTexts this is the whole 32-bit code, in kScriptTexts only the low 16 bits, so the
    // two tables cannot be searched with the same key.
    DWORD code;
    // Points at a string literal, which lives as long as the program. KnownErrorText can therefore
    // hand it out and nobody has to free it.
    const wchar_t* text;
};
constexpr KnownText kKnownTexts[] = {
    {static_cast<DWORD>(DISP_E_UNKNOWNINTERFACE), L"Unknown interface"},
    {static_cast<DWORD>(DISP_E_MEMBERNOTFOUND), L"Member not found"},
    {static_cast<DWORD>(DISP_E_PARAMNOTFOUND), L"Parameter not found"},
    {static_cast<DWORD>(DISP_E_TYPEMISMATCH), L"Type mismatch"},
    {static_cast<DWORD>(DISP_E_UNKNOWNNAME), L"Unknown name"},
    {static_cast<DWORD>(DISP_E_NONAMEDARGS), L"No named arguments"},
    {static_cast<DWORD>(DISP_E_BADVARTYPE), L"Bad variable type"},
    {static_cast<DWORD>(DISP_E_EXCEPTION), L"Exception occurred"},
    {static_cast<DWORD>(DISP_E_OVERFLOW), L"Out of present range"},
    {static_cast<DWORD>(DISP_E_BADINDEX), L"Invalid index"},
    {static_cast<DWORD>(DISP_E_UNKNOWNLCID), L"Unknown language"},
    {static_cast<DWORD>(DISP_E_ARRAYISLOCKED), L"Memory is locked"},
    {static_cast<DWORD>(DISP_E_BADPARAMCOUNT), L"Invalid number of parameters"},
    {static_cast<DWORD>(DISP_E_PARAMNOTOPTIONAL), L"Parameter not optional"},
    {static_cast<DWORD>(DISP_E_BADCALLEE), L"Invalid callee"},
    {static_cast<DWORD>(DISP_E_NOTACOLLECTION), L"Does not support a collection"},
    {static_cast<DWORD>(DISP_E_DIVBYZERO), L"Division by zero"},
    {static_cast<DWORD>(CO_E_CLASSSTRING), L"Invalid class string"},
    {static_cast<DWORD>(REGDB_E_CLASSNOTREG), L"Class not registered"},
    {static_cast<DWORD>(CO_E_NOTINITIALIZED), L"CoInitialize has not been called"},
    {static_cast<DWORD>(E_NOINTERFACE), L"No such interface supported"},
    {static_cast<DWORD>(E_NOTIMPL), L"Not implemented"},
    {static_cast<DWORD>(E_INVALIDARG), L"The parameter is incorrect"},
    {static_cast<DWORD>(E_OUTOFMEMORY), L"Out of memory"},
    {static_cast<DWORD>(E_POINTER), L"Invalid pointer"},
    {static_cast<DWORD>(E_FAIL), L"Unspecified error"},
    {static_cast<DWORD>(E_UNEXPECTED), L"Catastrophic failure"},
};

// The run-time errors the script engines raise as 0x800A0000 | number.
constexpr KnownText kScriptTexts[] = {
    {5, L"Invalid procedure call or argument"},
    {6, L"Overflow"},
    {7, L"Out of memory"},
    {9, L"Subscript out of range"},
    {10, L"This array is fixed or temporarily locked"},
    {11, L"Division by zero"},
    {13, L"Type mismatch"},
    {14, L"Out of string space"},
    {28, L"Out of stack space"},
    {35, L"Sub or Function not defined"},
    {48, L"Error in loading DLL"},
    {51, L"Internal error"},
    {52, L"Bad file name or number"},
    {53, L"File not found"},
    {54, L"Bad file mode"},
    {55, L"File already open"},
    {57, L"Device I/O error"},
    {58, L"File already exists"},
    {61, L"Disk full"},
    {62, L"Input past end of file"},
    {67, L"Too many files"},
    {68, L"Device unavailable"},
    {70, L"Permission denied"},
    {71, L"Disk not ready"},
    {74, L"Can't rename with different drive"},
    {75, L"Path/File access error"},
    {76, L"Path not found"},
    {91, L"Object variable not set"},
    {92, L"For loop not initialized"},
    {94, L"Invalid use of Null"},
    {322, L"Can't create necessary temporary file"},
    {380, L"Invalid property value"},
    {424, L"Object required"},
    {429, L"ActiveX component can't create object"},
    {430, L"Class doesn't support Automation"},
    {432, L"File name or class name not found during Automation operation"},
    {438, L"Object doesn't support this property or method"},
    {440, L"Automation error"},
    {445, L"Object doesn't support this action"},
    {446, L"Object doesn't support named arguments"},
    {447, L"Object doesn't support current locale setting"},
    {448, L"Named argument not found"},
    {449, L"Argument not optional"},
    {450, L"Wrong number of arguments or invalid property assignment"},
    {451, L"Object not a collection"},
    {453, L"Specified DLL function not found"},
    {455, L"Code resource lock error"},
    {457, L"This key is already associated with an element of this collection"},
    {458, L"Variable uses an Automation type not supported in VBScript"},
    {462, L"The remote server machine does not exist or is unavailable"},
    {481, L"Invalid picture"},
    {500, L"Variable is undefined"},
    {501, L"Illegal assignment"},
    {502, L"Object not safe for scripting"},
    {503, L"Object not safe for initializing"},
    {504, L"Object not safe for creating"},
    {505, L"Invalid or unqualified reference"},
    {506, L"Class not defined"},
    {507, L"An exception occurred"},
    {5000, L"Cannot assign to 'this'"},
    {5001, L"Number expected"},
    {5002, L"Function expected"},
    {5003, L"Cannot assign to a function result"},
    {5004, L"Cannot index object"},
    {5005, L"String expected"},
    {5006, L"Date object expected"},
    {5007, L"Object expected"},
    {5008, L"Illegal assignment"},
    {5009, L"Undefined identifier"},
    {5010, L"Boolean expected"},
    {5011, L"Can't execute code from a freed script"},
    {5013, L"VBArray expected"},
    {5014, L"JScript object expected"},
    {5015, L"Enumerator object expected"},
    {5016, L"Regular Expression object expected"},
    {5017, L"Syntax error in regular expression"},
    {5018, L"Unexpected quantifier"},
    {5019, L"Expected ']' in regular expression"},
    {5020, L"Expected ')' in regular expression"},
    {5021, L"Invalid range in character set"},
    {5022, L"Exception thrown and not caught"},
    {5023, L"Function does not have a valid prototype object"},
    {5029, L"Array length must be a finite positive integer"},
    {5030, L"Array length must be assigned a finite positive number"},
};

// The low 16 bits are zero, so a run-time number can be joined with | and taken out again with a
// mask without loss.
constexpr DWORD kScriptFacility = 0x800A0000UL;

}  // namespace

// The upper half of the code decides which table is searched. For 0x800A01B6 it is 0x800A, so the
// low half 0x01B6 = 438 is looked up among the script texts and gives "Object doesn't support this
// property or method".
const wchar_t* KnownErrorText(DWORD code) {
    if ((code & 0xFFFF0000UL) == kScriptFacility) {
        for (const KnownText& known : kScriptTexts)
            if (known.code == (code & 0xFFFFUL)) return known.text;
        // A script number without an entry ends here, since no code in the other table has this
        // upper half. The null sends SystemMessage on to its hexadecimal text.
        return nullptr;
    }
    for (const KnownText& known : kKnownTexts)
        if (known.code == code) return known.text;
    return nullptr;
}

// Makes both forms of a script error comparable: 13 becomes 0x800A000D, while a number already in
// HRESULT form is negative as a long and passes through unchanged. Zero stays zero, so success
// does not turn into an error, and values above 0xFFFF are kept because they would run into the
// facility bits.
HRESULT ScriptErrorCode(long number) {
    // A bare run-time error number (an EXCEPINFO's wCode, a script control's Error.Number) is one of the
    // engines' own: in HRESULT form it carries their facility.
    if (number > 0 && number <= 0xFFFF) return static_cast<HRESULT>(kScriptFacility | static_cast<DWORD>(number));
    return static_cast<HRESULT>(number);
}

std::wstring SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address into buffer, hence
    // the cast of a pointer to a pointer. IGNORE_INSERTS is needed because no arguments are
    // passed: placeholders such as %1 stay in the text as they are.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    // Copied before LocalFree releases the system's memory. When the call fails, length is 0 and
    // text stays empty for the fallbacks below.
    if (length && buffer) text.assign(buffer, length);
    if (buffer) LocalFree(buffer);
    // Trimming comes before the fallbacks, so a message made only of line breaks and spaces counts
    // as missing too.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        if (const wchar_t* known = KnownErrorText(code)) text = known;
    if (text.empty()) {
        // "System error 0x" takes 15 characters, the eight digits and the terminator 9 more, so 24
        // of the 32 are used.
        wchar_t hex[32];
        std::swprintf(hex, 32, L"System error 0x%08lX", static_cast<unsigned long>(code));
        text = hex;
    }
    return text;
}

// The message depends on the code alone, so moving the context in the same argument list cannot
// disturb it.
WinError::WinError(DWORD code, std::wstring context)
    : WinError(code, std::move(context), SystemMessage(code)) {}

// The base class is initialised first and reads both strings, and only then are they moved into
// the members. The text is stored as UTF-8 because what() returns narrow characters;
// DescribeException relies on that encoding.
WinError::WinError(DWORD code, std::wstring context, std::wstring message)
    : std::runtime_error(ToUtf8(context.empty() ? message : context + L": " + message)),
      code_(code), context_(std::move(context)), message_(std::move(message)) {}

// Joins the parts as the constructor does for what(), but from the wide originals, so no
// conversion to UTF-8 and back is involved. With an empty context there is no leading colon.
std::wstring WinError::Describe() const {
    return context_.empty() ? message_ : context_ + L": " + message_;
}

// A null context is turned into an empty string here, since a std::wstring must not be built from
// a null pointer.
void ThrowWinError(DWORD code, const wchar_t* context) {
    throw WinError(code, context ? context : L"");
}

// The last error is fetched before anything else in the function, because later system calls,
// including those made while composing the message, may overwrite it.
void ThrowLastError(const wchar_t* context) {
    DWORD code = GetLastError();
    ThrowWinError(code ? code : ERROR_GEN_FAILURE, context);
}

// The pointer form of dynamic_cast yields null for other types instead of throwing. Classes
// derived from WinError, such as ApiError, take the first path as well; for the rest what() is
// read as UTF-8.
std::wstring DescribeException(const std::exception& e) {
    if (auto* w = dynamic_cast<const WinError*>(&e)) return w->Describe();
    return FromUtf8(e.what());
}

}  // namespace base
