#include "FakeVesp.h"

#include <array>
#include <stdexcept>

#include "base/DispatchTable.h"
#include "base/Text.h"

namespace scripting_tests {

using base::DispatchArgs;
using base::MemberKind;
using base::Variant;

namespace {
Variant Int(LONG v) { return Variant::FromInt(v); }
Variant Text(const std::wstring& s) { return Variant::FromString(s); }
Variant None() { return Variant(); }

const std::array<base::DispatchMember<FakeVesp>, 16> kTable{{
    {L"LogVesp", MemberKind::Method, 0,
     [](FakeVesp& f, DispatchArgs) {
         ++f.LogVespCalls;
         f.Open = f.LogVespCode == 0;
         return Int(f.LogVespCode);
     },
     nullptr},
    {L"VespOpen", MemberKind::Property, 0, [](FakeVesp& f, DispatchArgs) { return Int(f.Open ? 1 : 0); }, nullptr},
    {L"ReadVesp", MemberKind::Method, 0,
     [](FakeVesp& f, DispatchArgs) {
         ++f.ReadVespCalls;
         if (!f.FailRead.empty()) throw std::runtime_error(base::ToUtf8(std::exchange(f.FailRead, {})));
         f.Snapshot = f.Live;
         return None();
     },
     nullptr},
    {L"SequenceNumber", MemberKind::Property, 0,
     [](FakeVesp& f, DispatchArgs) { return Int(f.Snapshot.SequenceNumber); }, nullptr},
    {L"QuandHWND", MemberKind::Property, 0, [](FakeVesp& f, DispatchArgs) { return Int(f.Snapshot.QuandHWND); },
     nullptr},
    {L"QuandCommand", MemberKind::Property, 0, [](FakeVesp& f, DispatchArgs) { return Int(f.Snapshot.QuandCommand); },
     nullptr},
    {L"QuandCommandChar", MemberKind::Property, 0,
     [](FakeVesp& f, DispatchArgs) { return Int(f.Snapshot.QuandCommandChar); }, nullptr},
    {L"NewFilename", MemberKind::Property, 0, [](FakeVesp& f, DispatchArgs) { return Text(f.Snapshot.NewFilename); },
     nullptr},
    {L"OtherFilename", MemberKind::Property, 0,
     [](FakeVesp& f, DispatchArgs) { return Text(f.Snapshot.OtherFilename); }, nullptr},
    {L"AssistCommand", MemberKind::Property, 0,
     [](FakeVesp& f, DispatchArgs) { return Text(f.Snapshot.AssistCommand); }, nullptr},
    {L"QuandScreenStatus", MemberKind::Property, 0, [](FakeVesp&, DispatchArgs) { return Int('n'); }, nullptr},
    {L"QuandPage", MemberKind::Property, 0, [](FakeVesp&, DispatchArgs) { return Int(0); }, nullptr},
    {L"QuandStatsScreen", MemberKind::Property, 0, [](FakeVesp&, DispatchArgs) { return Int(0); }, nullptr},
    {L"WriteVesp", MemberKind::Method, 1,
     [](FakeVesp& f, DispatchArgs a) {
         f.Replies.push_back(std::wstring(1, static_cast<wchar_t>(a[0].ToInt())));
         return None();
     },
     nullptr},
    {L"WriteVespError", MemberKind::Method, 2,
     [](FakeVesp& f, DispatchArgs a) {
         f.Replies.push_back(std::wstring(1, static_cast<wchar_t>(a[0].ToInt())) + L":" + a[1].ToString());
         return None();
     },
     nullptr},
    {L"CloseVesp", MemberKind::Method, 0,
     [](FakeVesp& f, DispatchArgs) {
         f.Closed = true;
         return None();
     },
     nullptr},
}};
}  // namespace

base::Dispatch FakeVesp::Publish() { return base::Dispatch(base::MakeDispatch<FakeVesp>(kTable, *this, L"FakeVesp")); }

void FakeVesp::NewStatus(LONG command, LONG commandChar, std::wstring assist) {
    ++Live.SequenceNumber;
    Live.QuandCommand = command;
    Live.QuandCommandChar = commandChar;
    Live.AssistCommand = std::move(assist);
}

}  // namespace scripting_tests
