// What the main window uses of the script engine, in the window's terms. The program links it to
// the real TScriptHost; tests of the form's handlers put a stand-in behind it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvel {

// Identity of one loaded script (the item data of the script list); valid until the next LoadAll.
using ScriptRef = const void*;

// What the window shows of one script.
struct TScriptInfo {
    std::wstring Name;
    std::wstring FileName;   // the full path of its file
    std::wstring Language;   // the Language of the script's control
    std::wstring Code;       // the decoded source text
    std::wstring Output;     // the Output text of its "Script" object
    bool Enabled = true;
    bool IsLibrary = false;
    bool HandlesEveryKey = false;  // a key handler and no registered keys
    bool HasUpdate = false;
    std::vector<std::wstring> Commands;
    std::vector<std::wstring> Keys;        // display texts, e.g. "Alt-A"
    std::vector<std::wstring> Procedures;  // name, or module + "." + name
};

// The status component's properties as the status list shows them.
struct TStatusFields {
    long QuandHWND = 0;
    long SequenceNumber = 0;
    long QuandCommand = 0;
    long QuandCommandChar = 0;
    long QuandScreenStatus = 0;
    long QuandPage = 0;
    long QuandStatsScreen = 0;
    std::wstring NewFilename;
    std::wstring OtherFilename;
    std::wstring AssistCommand;
};

class TEngineLink {
public:
    virtual ~TEngineLink() = default;

    // The engine's OnLog; script is the sender when the sender is a script, else null.
    std::function<void(ScriptRef script, const std::wstring& text, unsigned char level, int indent)> OnLog;
    // The engine's OnPropertyChanged (the values are not used by the window).
    std::function<void(const std::wstring& name)> OnPropertyChanged;
    // Wraps each reload as the engine runs it (the user's LoadAll, which waits while a script call
    // runs, and those it makes by itself when the scripts folder changes): the window lets go of the
    // scripts before reload() and lists them again after it.
    std::function<void(const std::function<void()>& reload)> OnReload;
    // A script's file did not load (at the start or a reload): a notice for the user that names it.
    std::function<void(const std::wstring& notice)> OnLoadFailed;

    virtual void SetActive(bool value) = 0;
    virtual std::wstring ScriptsFolder() const = 0;
    // Reloads every script from the folder, through OnReload.
    virtual void LoadAll() = 0;
    // The manager's Items 0 .. Count - 1: libraries first, then the others.
    virtual std::vector<ScriptRef> Items() const = 0;
    virtual TScriptInfo Describe(ScriptRef script) const = 0;
    // The script's name alone, for what every log line of a script needs.
    virtual std::wstring NameOf(ScriptRef script) const = 0;
    virtual void SetEnabled(ScriptRef script, bool enabled) = 0;
    // The scripting language registered for the file's extension, or empty.
    virtual std::wstring GetScriptLanguage(const std::wstring& fileName) const = 0;
    // Reads the properties of the poller's StatusObject.
    virtual TStatusFields ReadStatus() const = 0;
};

// Creates the engine for a scripts folder; raises an error when it cannot be created.
using EngineFactory = std::function<std::unique_ptr<TEngineLink>(const std::wstring& scriptsFolder)>;

}  // namespace corvel
