// OLE initialisation for a thread that uses drag and drop or the clipboard through OLE.
#pragma once
#include <windows.h>
#include <ole2.h>

#include "base/WinError.h"

namespace base {

// Makes the thread a single-threaded apartment with OLE; uninitialises only after a successful
// initialise. Raises WinError (RPC_E_CHANGED_MODE on a thread already in the multithreaded apartment).
class OleInit {
public:
    OleInit() {
        CheckHr(::OleInitialize(nullptr), L"OleInitialize");
        ok_ = true;
    }
    OleInit(const OleInit&) = delete;
    OleInit& operator=(const OleInit&) = delete;
    ~OleInit() {
        if (ok_) ::OleUninitialize();
    }

private:
    bool ok_ = false;
};

}  // namespace base
