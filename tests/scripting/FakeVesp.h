// A stand-in for the status component, published through the same dispatch table the engine uses,
// that records every call and reply.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "base/Automation.h"

namespace scripting_tests {

struct FakeVesp {
    // What the next LogVesp returns; 0 opens the status.
    LONG LogVespCode = 0;
    bool Open = false;
    // The host's current status; ReadVesp copies it to the snapshot the getters return.
    struct Status {
        LONG SequenceNumber = 0;
        LONG QuandHWND = 0;
        LONG QuandCommand = '@';
        LONG QuandCommandChar = 0;
        std::wstring NewFilename, OtherFilename, AssistCommand;
    } Live, Snapshot;
    // Replies in order: "k", "t", "u" from WriteVesp; "s:text", "e:text" from WriteVespError.
    std::vector<std::wstring> Replies;
    int LogVespCalls = 0;
    int ReadVespCalls = 0;
    bool Closed = false;
    // Set: the next ReadVesp fails with this message.
    std::wstring FailRead;

    base::Dispatch Publish();
    // Publishes a new status (next sequence number) with the given command.
    void NewStatus(LONG command, LONG commandChar = 0, std::wstring assist = {});
};

}  // namespace scripting_tests
