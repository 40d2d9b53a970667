// vesptool.exe run for real: write and decode round trips, exit codes and their messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Handles.h"
#include "base/WinError.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

struct RunResult {
    DWORD exitCode = 0xFFFFFFFF;
    // Pipe bytes go in unconverted, which is why the tests compare against Narrow() text and not
    // wide strings.
    std::string out;  // UTF-8 as the tool wrote it
    std::string err;
};

// Wraps an argument in quotes when it has blanks or is empty. Without the quotes an empty argument
// would vanish from the command line, and "stag *.txt" would reach the tool as two arguments.
std::wstring Quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    return L"\"" + arg + L"\"";  // our arguments hold no quotes and end in no backslash
}

// Reads until ReadFile fails or gives nothing, which happens once the last write end of the pipe
// is closed. The caller must therefore close its own write ends first.
void Drain(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) into.append(buffer, read);
}

// Standard error matters here and the harness's ChildProcess passes it through, so both
// streams are piped by hand.
RunResult RunVesptool(const std::vector<std::wstring>& args) {
    // TRUE makes the pipe ends inheritable, as the child must receive its standard handles by
    // inheritance.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    base::CheckBool(CreatePipe(&outRead, &outWrite, &inherit, 0), L"CreatePipe");
    base::UniqueFile outR(outRead), outW(outWrite);
    base::CheckBool(CreatePipe(&errRead, &errWrite, &inherit, 0), L"CreatePipe");
    base::UniqueFile errR(errRead), errW(errWrite);
    // CreatePipe applied the inherit flag to both ends. The child needs only the write ends, so
    // the read ends are taken out of inheritance before the process starts.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    const std::wstring exe = ProgramPath(L"vesptool.exe").wstring();
    std::wstring commandLine = Quote(exe);
    // The command line is built in a non-const string because CreateProcessW may write into the
    // buffer it is given.
    for (const auto& arg : args) commandLine += L" " + Quote(arg);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    base::CheckBool(
        CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi),
        L"CreateProcessW");
    base::UniqueHandle process(pi.hProcess);
    CloseHandle(pi.hThread);
    // The child has its own copies by now. If ours stayed open, the pipes would never report their
    // end and both Drain calls would wait forever.
    outW.reset();
    errW.reset();

    RunResult result;
    // Both pipes must be emptied at the same time. If standard output were read to its end first,
    // a child filling the standard error pipe would block there and never finish its output.
    std::thread errReader([&] { Drain(errR.get(), result.err); });
    Drain(outR.get(), result.out);
    errReader.join();
    // Both streams have ended here, so this waits only for the process itself to go away.
    if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
        // On this path exitCode keeps its initial 0xFFFFFFFF, which matches none of the codes 0, 1
        // and 2 that the tests expect.
        TerminateProcess(process.get(), 99);
        ADD_FAILURE() << "vesptool did not end";
        return result;
    }
    GetExitCodeProcess(process.get(), &result.exitCode);
    return result;
}

std::wstring W(const std::filesystem::path& p) {
    return p.wstring();
}

class Vesptool : public ::testing::Test {
protected:
    // Must stay declared before file_, whose initializer uses it; members are initialized in
    // declaration order.
    TempFolder temp_;
    std::filesystem::path file_ = temp_ / L"vesp.dat";
};

}  // namespace

TEST_F(Vesptool, WritesTheWorkedExampleAndDecodesIt) {
    const RunResult write = RunVesptool({L"write", W(file_), L"--hwnd", L"0x10", L"--file", L"C:\\a.txt"});
    ASSERT_EQ(write.exitCode, 0u) << write.err;
    // The explicit length 25 keeps the embedded NULs. Low byte first: sequence number 1 in 2
    // bytes, window 0x10 in 4, then the five characters "-n@ F", which makes 11. The path and its
    // NUL bring it to 20, the NUL of the empty assist text to 21. Checksum 0x3140 follows as 40
    // 31, then two more bytes.
    EXPECT_EQ(ReadFileBytes(file_), std::string("\x01\x00\x10\x00\x00\x00-n@ FC:\\a.txt\x00\x00\x40\x31\x00\x00", 25));

    const RunResult decode = RunVesptool({L"decode", W(file_)});
    ASSERT_EQ(decode.exitCode, 0u) << decode.err;
    EXPECT_EQ(decode.out,
              "SequenceNumber=1\nQuandHWND=0x00000010\nReplyCode=-\nQuandScreenStatus=n\nQuandCommand=@\n"
              "QuandCommandChar= \nItemKind=F\nNewFilename=C:\\a.txt\nAssistCommand=\nChecksum=0x3140\n"
              "ScreenIndex=1\nKindIndex=2\n");
    EXPECT_EQ(decode.err, "");
}

TEST_F(Vesptool, EveryFieldRoundTripsThroughTheCodePages) {
    const std::wstring path = L"C:\\M\u00FCller\\Gr\u00F6\u00DFe \u00C9t\u00E9.txt";  // in 1252 and 437
    // The same letter has a different byte in each code page, so a tool that ignored --oem would
    // fail the second case.
    struct Case {
        const wchar_t* codePageOption;  // nullptr: ANSI
        std::string fileBytes;          // how "ü" lands in the file
    } cases[] = {{nullptr, "\xFC"}, {L"--oem", "\x81"}};
    for (const Case& c : cases) {
        // The numbers sit at or near their limits: 65535 is the largest 16-bit sequence number,
        // and 0xABCDEF01 has its top bit set, so a signed conversion on the way would show.
        std::vector<std::wstring> args = {
            L"write",    W(file_), L"--seq",     L"65535",      L"--hwnd",  L"0xABCDEF01", L"--reply", L"s",
            L"--screen", L"7",     L"--command", L"Y",          L"--char",  L"0x09",       L"--kind",  L"D",
            L"--file",   path,     L"--assist",  L"stag *.txt", L"--byte2", L"200"};
        std::vector<std::wstring> decodeArgs = {L"decode", W(file_)};
        if (c.codePageOption) {
            args.push_back(c.codePageOption);
            decodeArgs.push_back(c.codePageOption);
        }
        const RunResult write = RunVesptool(args);
        ASSERT_EQ(write.exitCode, 0u) << write.err;
        const std::string bytes = ReadFileBytes(file_);
        // Offset 15 is the 11 bytes of fixed fields plus the four bytes of "C:\M".
        EXPECT_EQ(bytes.substr(15, 1), c.fileBytes);  // "C:\M" then "ü"
        // The value of --byte2 lands in the second byte from the end. The cast is needed because a
        // signed char would turn 200 into -56.
        EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 2]), 200);

        const RunResult decode = RunVesptool(decodeArgs);
        ASSERT_EQ(decode.exitCode, 0u) << decode.err;
        // The path is expected in UTF-8 for both code pages, since decode gets the same option as
        // write. The tab is expected as 0x09 and not as a raw character. The comparison stops at
        // "Checksum=0x" because the sum depends on the path's bytes.
        const std::string expectedStart =
            "SequenceNumber=65535\nQuandHWND=0xABCDEF01\nReplyCode=s\nQuandScreenStatus=7\nQuandCommand=Y\n"
            "QuandCommandChar=0x09\nItemKind=D\nNewFilename=" +
            Narrow(path) +
            "\nAssistCommand=stag *.txt\n"
            "Checksum=0x";
        EXPECT_EQ(decode.out.substr(0, expectedStart.size()), expectedStart);
        // Screen 7 and kind D give the indexes 4 and 1, where the worked example's n and F give 1
        // and 2.
        EXPECT_NE(decode.out.find("\nScreenIndex=4\nKindIndex=1\n"), std::string::npos) << decode.out;
    }
}

TEST_F(Vesptool, FileWithoutAValidStatusExitsWith1AndSaysWhy) {
    const RunResult bad = RunVesptool({L"write", W(file_), L"--bad-checksum"});
    ASSERT_EQ(bad.exitCode, 0u) << bad.err;
    // Kept in memory because the cases below overwrite the file.
    const std::string badChecksum = ReadFileBytes(file_);

    struct Case {
        std::string bytes;
        std::string reason;
    } cases[] = {
        {badChecksum, "checksum mismatch: stored 0x"},
        {std::string(16, 'x'), "too short"},
        {std::string(40, 'x'), "no terminator"},
        {std::string(40000, 'x'), "too large"},
    };
    // The reasons also fix the order of the checks: 16 and 40000 bytes of "x" hold no terminator
    // either, yet their length has to be what is reported.
    for (const Case& c : cases) {
        WriteFileBytes(file_, c.bytes);
        const RunResult decode = RunVesptool({L"decode", W(file_)});
        EXPECT_EQ(decode.exitCode, 1u) << c.reason;
        EXPECT_NE(decode.err.find(c.reason), std::string::npos) << decode.err;
        // A refused record must print no fields at all, so a script reading standard output never
        // sees half a status.
        EXPECT_EQ(decode.out, "");
    }
    // Both checksums are named.
    WriteFileBytes(file_, badChecksum);
    // The loop left the 40000-byte case in the file, hence the rewrite before this run.
    EXPECT_NE(RunVesptool({L"decode", W(file_)}).err.find(", computed 0x"), std::string::npos);
}

TEST_F(Vesptool, UnreadableFileExitsWith2AndTheSystemMessage) {
    // The folder exists and only the file is missing, which gives ERROR_FILE_NOT_FOUND. The
    // missing folder below gives ERROR_PATH_NOT_FOUND instead. Exit code 2 keeps both apart from
    // the 1 of an invalid record.
    const RunResult decode = RunVesptool({L"decode", W(temp_ / L"missing.dat")});
    EXPECT_EQ(decode.exitCode, 2u);
    EXPECT_NE(decode.err.find(Narrow(base::SystemMessage(ERROR_FILE_NOT_FOUND))), std::string::npos) << decode.err;

    const RunResult write = RunVesptool({L"write", W(temp_ / L"no such folder" / L"vesp.dat")});
    EXPECT_EQ(write.exitCode, 2u);
    EXPECT_NE(write.err.find(Narrow(base::SystemMessage(ERROR_PATH_NOT_FOUND))), std::string::npos) << write.err;
}

TEST_F(Vesptool, BadUsageExitsWith2WithTheUsage) {
    // 65536 and 0x100000000 are each one above what 16 and 32 bits hold. The others cover a
    // missing or unknown verb, a surplus argument, trailing letters in a number, two characters
    // for one, an option without its value and an unknown option.
    const std::vector<std::vector<std::wstring>> cases = {
        {},
        {L"encode", W(file_)},
        {L"decode"},
        {L"decode", W(file_), L"extra"},
        {L"write"},
        {L"write", W(file_), L"--seq", L"65536"},
        {L"write", W(file_), L"--hwnd", L"0x100000000"},
        {L"write", W(file_), L"--seq", L"12x"},
        {L"write", W(file_), L"--char", L"ab"},
        {L"write", W(file_), L"--file"},
        {L"write", W(file_), L"--colour", L"red"},
        {L"write", W(file_), L"--file", L"C:\\\u4E2D.txt"},  // not in code page 1252
    };
    for (const auto& args : cases) {
        const RunResult r = RunVesptool(args);
        std::wstring shown;
        for (const auto& a : args) shown += a.substr(0, 40) + L" ";
        EXPECT_EQ(r.exitCode, 2u) << Narrow(shown);
        EXPECT_NE(r.err.find("usage: vesptool"), std::string::npos) << Narrow(shown) << r.err;
    }
    // One check after the loop is enough, because the cases that name a file share this path and
    // no run here should have created it.
    EXPECT_FALSE(std::filesystem::exists(file_));  // nothing written on bad usage

    // Help that was asked for goes to standard output with exit code 0, unlike the usage text
    // after an error.
    const RunResult help = RunVesptool({L"--help"});
    EXPECT_EQ(help.exitCode, 0u);
    for (const char* word : {"vesptool decode FILE", "vesptool write FILE", "--bad-checksum", "--oem"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}
