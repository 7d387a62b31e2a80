#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <utility>

#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/windows_error.h"

namespace photo_scorer {

namespace {

std::wstring wide(const std::string& utf8) { return pathFromUtf8(utf8).native(); }

// One argument as the C runtime of the child splits its command line: quoted when it
// is empty or holds a blank or a quote; backslashes doubled only before a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring commandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += L' ';
    appendQuoted(line, wide(arg));
  }
  return line;
}

std::unexpected<Error> failedCall(const char* call) {
  return fail(std::string(call) + ": " + windowsErrorText(GetLastError()));
}

// A job that ends every process in it once its last handle closes, which happens
// at the latest when this process ends, however it ends.
HANDLE jobEndingWithParent() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

struct ChildProcess::Handles {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  DWORD id = 0;
  int errorOutput = -1;
  bool waited = false;
};

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

ChildProcess::~ChildProcess() {
  if (handles_->errorOutput >= 0) _close(handles_->errorOutput);
  if (handles_->process != nullptr) CloseHandle(handles_->process);
  if (handles_->job != nullptr) CloseHandle(handles_->job);
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return failedCall("pipe");
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) {
    auto error = failedCall("open NUL");
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return error;
  }

  // The child inherits these two handles and no other, even should another thread
  // have made one inheritable meanwhile.
  HANDLE inherited[] = {nul, writeEnd};
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<char> listMemory(listSize);
  auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nul;
  startup.StartupInfo.hStdOutput = nul;
  startup.StartupInfo.hStdError = writeEnd;
  bool listed = InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                          sizeof inherited, nullptr, nullptr);
  if (listed) startup.lpAttributeList = list;

  std::wstring program = wide(args.at(0));
  std::wstring line = commandLine(args);
  PROCESS_INFORMATION started{};
  DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  BOOL ran = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                            nullptr, &startup.StartupInfo, &started);
  DWORD runError = GetLastError();
  if (listed) DeleteProcThreadAttributeList(list);
  CloseHandle(nul);
  CloseHandle(writeEnd);

  auto handles = std::make_unique<Handles>();
  // Read as text, so that lines a Windows program ends with CR LF come as Linux's do.
  handles->errorOutput = _open_osfhandle(reinterpret_cast<intptr_t>(readEnd), _O_RDONLY | _O_TEXT);
  if (handles->errorOutput < 0) CloseHandle(readEnd);
  std::string runFailure;
  if (ran) {
    handles->process = started.hProcess;
    handles->id = started.dwProcessId;
    handles->job = jobEndingWithParent();
    // Without a job (a system that refuses one) the child still runs; only the end at
    // the parent's death is lost.
    if (handles->job != nullptr && !AssignProcessToJobObject(handles->job, started.hProcess)) {
      CloseHandle(handles->job);
      handles->job = nullptr;
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
  } else {
    runFailure = windowsErrorText(runError);
  }
  std::unique_ptr<ChildProcess> child(new ChildProcess(std::move(handles)));
  child->runFailure_ = std::move(runFailure);
  return child;
}

int ChildProcess::takeErrorOutput() { return std::exchange(handles_->errorOutput, -1); }

std::int64_t ChildProcess::id() const { return handles_->id; }

void ChildProcess::askToEnd() {
  if (handles_->process != nullptr) TerminateProcess(handles_->process, 1);
}

std::optional<std::string> ChildProcess::waitForEnd(std::chrono::milliseconds timeout) {
  if (handles_->process == nullptr || handles_->waited) return std::nullopt;
  if (WaitForSingleObject(handles_->process, static_cast<DWORD>(timeout.count())) !=
      WAIT_OBJECT_0) {
    TerminateProcess(handles_->process, 1);
    WaitForSingleObject(handles_->process, INFINITE);
  }
  handles_->waited = true;
  DWORD code = 0;
  if (!GetExitCodeProcess(handles_->process, &code)) return "ended";
  return "exit status " + std::to_string(code);
}

}  // namespace photo_scorer
