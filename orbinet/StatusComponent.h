// The status component ("VespCom.Yarv") as the program uses it: the members of its typed interface in the
// component's own order, with the widths the program reads them in. The loop and the script model talk to
// this class only, so that tests can put a recorded status in its place.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <memory>
#include <string>

namespace orbinet {

class StatusComponent {
public:
    virtual ~StatusComponent() = default;

    virtual short SequenceNumber() = 0;
    virtual short QuandScreenStatus() = 0;
    virtual short QuandCommandChar() = 0;
    virtual short QuandCommand() = 0;
    virtual short QuandPage() = 0;
    virtual short QuandStatsScreen() = 0;
    virtual std::wstring NewFilename() = 0;
    virtual std::wstring OtherFilename() = 0;
    virtual std::wstring AssistCommand() = 0;
    virtual long QuandHWND() = 0;
    virtual long LogVesp() = 0;
    virtual void ReadVesp() = 0;
    virtual void CloseVesp() = 0;
    virtual long VespOpen() = 0;
    virtual void WriteVesp(short code) = 0;
    virtual void WriteVespError(short code, const std::wstring& text) = 0;

    // The component object itself, as scripts see it ("vesp") and as the handlers receive it.
    virtual IDispatch* Object() = 0;
};

// Creates the component by its ProgID; raises base::WinError when it cannot be created or lacks the interface.
std::unique_ptr<StatusComponent> CreateStatusComponent();

}  // namespace orbinet
