#include "U_ScriptHost.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "L_CommandLine.h"
#include "L_ScriptingUtils.h"
#include "L_StringUtils.h"
#include "U_Globals.h"
#include "base/StuckScript.h"

namespace scripting {

using base::Variant;

TScriptHost* ScriptHost = nullptr;

namespace {

// At program end the unit frees whatever host is still set.
struct HostReleaser {
    // Deleting null does nothing, and the host's destructor clears the pointer, so a host that the
    // front end has already deleted is not freed twice.
    ~HostReleaser() { delete ScriptHost; }
} hostReleaser;

constexpr LONG kCommandAssist = 'Y';
constexpr LONG kKeyPress = '^';
constexpr LONG kAltKeyPress = '~';
constexpr wchar_t kReplyText = L's';
constexpr wchar_t kReplyError = L'e';

// The position of a word is its BuiltIn value: "eval" is found at 2, which is kEval. Keep the list
// and the enum in the same order.
const std::vector<std::wstring> kBuiltInWords{L"tag", L"untag", L"eval", L"exec"};
enum BuiltIn { kTag = 0, kUntag = 1, kEval = 2, kExec = 3 };

// A folder object for an existing folder, else a file object for an existing file, else none.
base::Dispatch ItemObject(const std::wstring& path) {
    const Variant name = Variant::FromString(path);
    if (FSO.Call(L"FolderExists", {name}).ToBool()) return FSO.GetObject(L"GetFolder", {name});
    if (FSO.Call(L"FileExists", {name}).ToBool()) return FSO.GetObject(L"GetFile", {name});
    return {};
}

// Counts wchar_t units; a text of 72 or fewer comes back whole, an empty one stays empty.
std::wstring Limited(const std::wstring& text) { return text.substr(0, kReplyTextLimit); }

}  // namespace

// With "." as the language part, Language becomes JScript; ".vbs" is looked up through
// GetScriptLanguage and may give an empty text; "VBScript" is taken as written. When the line does
// not match, Result is left untouched.
bool SplitBuiltInLine(const std::wstring& Line, TBuiltInLine& Result) {
    const std::optional<TBuiltInParts> parts = BuiltInPattern(Line);
    if (!parts) return false;
    Result.Written = parts->Language;
    if (Result.Written == L".") Result.Language = L"JScript";
    else if (Result.Written[0] == L'.') Result.Language = GetScriptLanguage(Result.Written);
    else Result.Language = Result.Written;
    Result.Code = parts->Code;
    return true;
}

std::wstring UnknownLanguageText(const TBuiltInLine& Parts, const std::wstring& Failure) {
    // Only the ".ext" lookup can leave Language empty while Written has text, so the message
    // quotes the extension and drops Failure, which would add nothing.
    if (Parts.Language.empty()) return L"No script language is registered for \"" + Parts.Written + L"\"";
    return L"Unknown script language \"" + Parts.Language + L"\": " + Failure;
}

std::wstring VariantTypeName(const VARIANT& Value) {
    // Indexed by the VARTYPE number, so the order is fixed: VT_I4 is 3, "Integer", and VT_UI8 is
    // 21, "UInt64". Number 15 has no type and holds its place with "$0F". Types past the end are
    // shown in hexadecimal, 22 as "$0016".
    static const wchar_t* const kNames[] = {L"Empty",   L"Null",    L"Smallint", L"Integer",  L"Single", L"Double",
                                            L"Currency", L"Date",   L"OleStr",   L"Dispatch", L"Error",  L"Boolean",
                                            L"Variant", L"Unknown", L"Decimal",  L"$0F",      L"ShortInt", L"Byte",
                                            L"Word",    L"LongWord", L"Int64",   L"UInt64"};
    const VARTYPE type = Value.vt & VT_TYPEMASK;
    std::wstring name;
    if (type < std::size(kNames)) {
        name = kNames[type];
    } else {
        wchar_t hex[8];
        std::swprintf(hex, 8, L"$%04X", static_cast<unsigned>(type));
        name = hex;
    }
    // The array prefix goes on before the reference prefix, so a reference to an array of strings
    // reads "ByRef Array OleStr".
    if (Value.vt & VT_ARRAY) name = L"Array " + name;
    if (Value.vt & VT_BYREF) name = L"ByRef " + name;
    return name;
}

std::wstring VariantText(const VARIANT& Value) {
    const Variant value = Variant::Copy(Value);
    if (value.IsEmpty() || value.IsNull()) return {};
    try {
        return value.ToString();
    } catch (const base::WinError&) {
        // An object without a default value, an array: nothing that reads as text.
        return L"(" + VariantTypeName(Value) + L")";
    }
}

TScriptHost::TScriptHost(const std::wstring& ScriptFolder, base::Dispatch StatusComponent) {
    ScriptHost = this;
    try {
        // The thread normally is a single-threaded apartment already (the front end's choice, which the
        // script controls need); then this changes nothing and RPC_E_CHANGED_MODE is fine.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        FSO = base::CreateObject(kFileSystemProgID);
        FPoller = StatusComponent ? std::make_unique<TVespPoller>(std::move(StatusComponent))
                                  : std::make_unique<TVespPoller>();
        FPoller->OnLog = Forwarder();
        FPoller->OnUpdate = [this](TVespPoller* Sender) { PollerUpdate(Sender); };
        StatusObject = FPoller->StatusObject();
        FManager = std::make_unique<TScriptManager>(ScriptFolder);
        FManager->OnLog = Forwarder();
        FManager->OnReload = [this](const std::function<void()>& reload) {
            // Changes from now on are compared with what this reload reads.
            if (FWatch) FWatch->Relist();
            if (OnReload) OnReload(reload);
            else reload();
        };
    } catch (...) {
        FPoller.reset();
        ReleaseGlobals();
        ScriptHost = nullptr;
        throw;
    }
}

TScriptHost::~TScriptHost() {
    if (FManager) FManager->Watchdog = nullptr;
    FWatch.reset();
    if (FPoller) {
        FPoller->SetActive(false);
        FManager.reset();
        FPoller.reset();
    }
    ReleaseGlobals();
    if (ScriptHost == this) ScriptHost = nullptr;
}

bool TScriptHost::Active() { return FPoller->Active(); }

void TScriptHost::StartWatching() {
    FGuardSettings = FManager->Settings;
    FWatch = std::make_unique<base::ScriptsWatch>(
        FManager->Folder, FGuardSettings.get(), &FInHand,
        base::ScriptsWatch::Hooks{[this](const std::wstring& line) { Log(line, 3, 0); }, OnGuardLog,
                                  [this](const base::FolderChanges& changes) { ReloadForChanges(*FManager, changes); }});
    FManager->Watchdog = FWatch->Watchdog();
}

void TScriptHost::SetActive(bool Value) {
    if (Value && !FWatch) StartWatching();
    if (Value && FManager->Count() == 0) FManager->LoadAll();
    FPoller->SetActive(Value);
    // Started again by the guard: the command the old copy was stuck in is answered once, unless a newer
    // status came meanwhile (the start status is taken as seen, so it would never be answered otherwise).
    if (Value && FPoller->LastStatus == 0)
        base::AnswerHeldStatus(FPoller->LastSequence, FPoller->LastWindow,
                               [this](const std::wstring& text) { WriteVespError(kReplyError, Limited(text)); });
}

void TScriptHost::DoPropertyChanged(const std::wstring& Name, const std::vector<Variant>& Values) {
    if (OnPropertyChanged) OnPropertyChanged(this, Name, Values);
}

void TScriptHost::PollerUpdate(TVespPoller* Sender) {
    // From here to the last handler the update stands on the scripts: a reload waits for it.
    const TScriptManager::TBusy busy(*FManager);
    const base::Dispatch& status = Sender->StatusObject();
    DoPropertyChanged(L"Vesp.SequenceNumber", {Variant::FromDispatch(status.get())});
    FileObject = ItemObject(status.Get(L"NewFilename").ToString());
    OtherFileObject = ItemObject(status.Get(L"OtherFilename").ToString());

    const LONG command = status.Get(L"QuandCommand").ToInt();
    std::optional<base::StatusInHand::Scope> inHand;
    if (command == kCommandAssist) {
        inHand.emplace(FInHand, status.Get(L"SequenceNumber").ToInt(), status.Get(L"QuandHWND").ToInt());
        const std::wstring assist = status.Get(L"AssistCommand").ToString();
        if (!assist.empty() && assist[0] == L's' && ProcessCommandLine(assist.substr(1))) return;
    }

    const auto each = [&](auto&& call) {
        for (int i = 0; i < FManager->Count(); ++i) {
            TScript& script = FManager->Items(i);
            try {
                call(script);
            } catch (const std::exception& e) {
                MessageBeep(MB_ICONWARNING);
                // From the script: a window can take the user to the place of the error.
                DoLog(&script, base::ErrorClassName(e) + L": " + base::ErrorMessage(e), 3, 0);
            }
        }
    };
    if (command == kKeyPress || command == kAltKeyPress) {
        const bool Alt = command == kAltKeyPress;
        const int32_t KeyCode = status.Get(L"QuandCommandChar").ToInt();
        each([&](TScript& script) {
            if (script.Enabled && script.HandlesKey(KeyCode, Alt)) script.CallKeyPress(KeyCode, Alt);
        });
    }
    each([&](TScript& script) {
        if (script.Enabled && script.HasUpdate()) script.CallUpdate(status);
    });
}

// The result tells whether the line has a command word, not whether the command worked: a word
// that no script knows still gives true.
bool TScriptHost::ProcessCommandLine(const std::wstring& Line) {
    Log(L"Processing command line \"" + Line + L"\"...", 3, 0);
    const std::wstring Word(CommandPattern(Line));
    if (Word.empty()) {
        MessageBeep(MB_ICONERROR);
        Log(L"Command not recognized: \"" + Line + L"\"", 3, 0);
        return false;
    }
    const int Index = StringIndex(Word, kBuiltInWords, false);
    Log(L"Command \"" + Line + L"\" (built-in: " + std::to_wstring(Index) + L")", 3, 1);
    // Built-in words are looked up first, so a script that registers "eval" is not reached by it.
    if (Index >= 0) RunBuiltIn(Line, Word, Index);
    else RunScriptCommand(Line, Word);
    return true;
}

// Despite its name it also carries ordinary text: the code 's' marks a plain reply, 'e' an error.
void TScriptHost::WriteVespError(wchar_t Code, const std::wstring& Text) {
    FPoller->StatusObject().Call(L"WriteVespError", {Variant::FromInt(Code), Variant::FromString(Text)});
}

void TScriptHost::RunBuiltIn(const std::wstring& Line, const std::wstring& Word, int Index) {
    TBuiltInLine parts;
    if (!SplitBuiltInLine(Line, parts)) {
        WriteVespError(kReplyText, L"Expected: " + Word + L" <lang> <code> (syntax error)");
        return;
    }
    Log(L"Language \"" + parts.Language + L"\", Code \"" + parts.Code + L"\"", 3, 1);
    base::Dispatch Control;
    try {
        // An extension without a registered language leaves none; no control is tried for it.
        if (parts.Language.empty()) throw std::invalid_argument("no script language");
        // With false the manager returns one control per language and keeps it, so variables set
        // by one command are still there for the next in the same language.
        Control = FManager->CreateEngine(parts.Language, false);
    } catch (const std::exception& F) {
        // Answered like a failing script: unanswered, the status would stay new and be retried at every tick.
        const std::wstring Message = UnknownLanguageText(parts, base::ErrorMessage(F));
        Log(base::ErrorClassName(F) + L": " + Message, 3, 0);
        WriteVespError(kReplyError, Limited(Message));
        return;
    }
    try {
        // Guarded like a handler; with no script to switch off, a stuck one only restarts the host.
        const TScriptManager::TCall call(*FManager, base::BuiltInCommandCall(Line));
        // "vesp" came with the shared control, and File and OtherFile are the members of its
        // environment: nothing is added per command, which the control would refuse the second time.
        ClearScriptError(Control);
        const auto logValue = [&](const Variant& Value) {
            Log(Line + L" >>> [" + VariantTypeName(*Value.get()) + L"] " + VariantText(*Value.get()), 3, 0);
        };
        switch (Index) {
        case kTag:
        case kUntag: {
            const Variant Value = Control.Call(L"Eval", {Variant::FromString(parts.Code)});
            logValue(Value);
            FPoller->WriteReply(*Value.get(), Index == kUntag);
            break;
        }
        case kEval: {
            const Variant Value = Control.Call(L"Eval", {Variant::FromString(parts.Code)});
            // The reply is cut to the limit, while the log line below gets the whole text.
            WriteVespError(kReplyText, Limited(VariantText(*Value.get())));
            logValue(Value);
            break;
        }
        default: Control.Call(L"ExecuteStatement", {Variant::FromString(parts.Code)}); break;
        }
    } catch (const std::exception& F) {
        ErrorAnswer(F, Control);
    }
}

void TScriptHost::RunScriptCommand(const std::wstring& Line, const std::wstring& Word) {
    TScript* Script = FManager->FindCommand(Word);
    if (!Script) {
        FPoller->StatusObject().Call(L"WriteVesp", {Variant::FromInt(TVespPoller::ReplyDone)});
        return;
    }
    if (!Script->Enabled) {
        Log(L"Script " + Script->Name + L" is disabled.", 1, 2);
        FPoller->StatusObject().Call(L"WriteVesp", {Variant::FromInt(TVespPoller::ReplyDone)});
        return;
    }
    try {
        const Variant Value = Script->CallAssist(Line);
        Log(Script->Name + L": " + Line + L" (" + FPoller->StatusObject().Get(L"NewFilename").ToString() + L") >>> [" +
                VariantTypeName(*Value.get()) + L"] " + VariantText(*Value.get()),
            3, 0);
        FPoller->WriteReply(*Value.get(), false);
    } catch (const std::exception& F) {
        ErrorAnswer(F, Script->Engine, Script);
    }
}

void TScriptHost::ErrorAnswer(const std::exception& F, const base::Dispatch& C, TLogEmitter* S) {
    // A handler's failure was read where it happened (its library's text is taken once).
    const auto* call = dynamic_cast<const TScriptCallError*>(&F);
    const TScriptError error = call ? call->ScriptError : FManager->ReadCallError(C);
    if (error.Number != 0) {
        const std::wstring Message = FormatScriptError(error);
        DoLog(S ? S : this, Message, 3, 0);
        WriteVespError(kReplyError, Limited(Message));
    } else {
        Log(base::ErrorClassName(F) + L": " + base::ErrorMessage(F), 3, 0);
        WriteVespError(kReplyError, Limited(base::ErrorMessage(F)));
    }
}

}  // namespace scripting
