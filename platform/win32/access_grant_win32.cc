#include "platform/win32/access_grant_win32.h"

#include <aclapi.h>

#include "platform/file_names.h"
#include "platform/win32/c_text_win32.h"

namespace platform {
namespace {

HANDLE Native(GrantHandle object) { return reinterpret_cast<HANDLE>(object.value); }

// The final path of an open object, its "\\?\" prefix dropped; empty when
// the system cannot give it.
Text FinalPath(HANDLE object) {
  using FinalPathCall = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
  // Looked up at each call: a local static would need the thread-safe
  // initialisation, whose support in GCC 13 on imports what Windows 95 lacks.
  const auto final_path = reinterpret_cast<FinalPathCall>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
  if (final_path == nullptr) return {};
  char buffer[kCTextCapacity];
  DWORD length = final_path(object, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= sizeof buffer) return {};
  TextView path(buffer, length);
  if (path.substr(0, 4) == "\\\\?\\") path.remove_prefix(4);
  return Text(path);
}

// The attributes and the number of names, from GetFileInformationByHandleEx
// where the system has it (from Windows Vista on): under Wine it costs a
// small part of GetFileInformationByHandle, which asks for the volume too.
std::optional<OpenedFacts> AttributesAndNames(HANDLE object) {
  using QueryCall = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
  const auto query = reinterpret_cast<QueryCall>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx")));
  if (query != nullptr) {
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!query(object, FileBasicInfo, &basic, sizeof basic) ||
        !query(object, FileStandardInfo, &standard, sizeof standard))
      return std::nullopt;
    return OpenedFacts{basic.FileAttributes, standard.NumberOfLinks, {}};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(object, &info)) return std::nullopt;
  return OpenedFacts{info.dwFileAttributes, info.nNumberOfLinks, {}};
}

// Authenticated Users, S-1-5-11: built from the authority, never looked up by
// a name, which another language's system would spell otherwise.
struct AuthenticatedUsersSid {
  BYTE revision = SID_REVISION;
  BYTE sub_authorities = 1;
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  DWORD rid = SECURITY_AUTHENTICATED_USER_RID;
};

// The security calls of advapi32, looked up when the grant is made: the
// Windows 95 family's library has none of them, and a program that imported
// them would not load there. The front end imports advapi32's registry calls
// at load time, so the library is there to be asked.
struct SecurityCalls {
  template <class Call>
  static Call Find(const char* name) {
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), name)));
  }
  // The two calls of the descriptor's flags came with Windows 2000: before
  // it the list is written without them.
  bool Found() const { return get_info && set_entries && set_kernel && initialize && set_list; }

  decltype(&GetSecurityInfo) get_info = Find<decltype(&GetSecurityInfo)>("GetSecurityInfo");
  decltype(&SetEntriesInAclA) set_entries = Find<decltype(&SetEntriesInAclA)>("SetEntriesInAclA");
  decltype(&SetKernelObjectSecurity) set_kernel = Find<decltype(&SetKernelObjectSecurity)>("SetKernelObjectSecurity");
  decltype(&InitializeSecurityDescriptor) initialize =
      Find<decltype(&InitializeSecurityDescriptor)>("InitializeSecurityDescriptor");
  decltype(&SetSecurityDescriptorDacl) set_list =
      Find<decltype(&SetSecurityDescriptorDacl)>("SetSecurityDescriptorDacl");
  decltype(&GetSecurityDescriptorControl) get_control =
      Find<decltype(&GetSecurityDescriptorControl)>("GetSecurityDescriptorControl");
  decltype(&SetSecurityDescriptorControl) set_control =
      Find<decltype(&SetSecurityDescriptorControl)>("SetSecurityDescriptorControl");
};

// Writes the object's new access list, keeping the flags that say whether
// the list inherits from the folder above.
bool WriteList(const SecurityCalls& calls, HANDLE object, PACL list, PSECURITY_DESCRIPTOR old_descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  const SECURITY_DESCRIPTOR_CONTROL kept = SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED;
  SECURITY_DESCRIPTOR descriptor;
  if (!calls.initialize(&descriptor, SECURITY_DESCRIPTOR_REVISION) || !calls.set_list(&descriptor, TRUE, list, FALSE))
    return false;
  const bool flags_kept = !calls.get_control || !calls.set_control ||
                          (calls.get_control(old_descriptor, &control, &revision) &&
                           calls.set_control(&descriptor, kept, control & kept));
  if (!flags_kept) return false;
  return calls.set_kernel(object, DACL_SECURITY_INFORMATION, &descriptor);
}

}  // namespace

ScopedHandle OpenOnItself(TextView path, DWORD access, DWORD disposition, bool folder, DWORD sharing) {
  DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  return ScopedHandle(CreateFileA(CText::Path(path).get(), access, sharing, nullptr, disposition, flags, nullptr));
}

std::optional<OpenedFacts> FactsOf(HANDLE object, TextView path, TextView folder_final_path) {
  auto facts = AttributesAndNames(object);
  if (!facts) return std::nullopt;
  facts->final_path = FinalPath(object);
  if (!folder_final_path.empty() && !facts->final_path.empty()) {
    Text expected(folder_final_path);
    if (expected.back() != '\\') expected += '\\';
    expected += path.substr(FindLastBackslash(path) + 1);
    if (NameKey(facts->final_path) != NameKey(expected)) facts->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  }
  return facts;
}

std::optional<GrantOpened> Win32AccessGrant::Open(TextView path, std::optional<GrantHandle> parent, bool folder) {
  ScopedHandle object = OpenOnItself(path, FILE_READ_DATA | READ_CONTROL | WRITE_DAC, OPEN_EXISTING, folder);
  if (!object.valid()) return std::nullopt;
  Text folder_final_path;
  if (auto found = parent ? folder_paths_.find(parent->value) : folder_paths_.end(); found != folder_paths_.end())
    folder_final_path = found->second;
  auto facts = FactsOf(object.get(), path, folder_final_path);
  if (!facts) return std::nullopt;
  GrantHandle handle{reinterpret_cast<std::uintptr_t>(object.Release())};
  if (folder) folder_paths_[handle.value] = std::move(facts->final_path);
  return GrantOpened{handle, facts->attributes, facts->links};
}

std::optional<FileIdentity> Win32AccessGrant::Identity(GrantHandle object) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Native(object), &info)) return std::nullopt;
  auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
  return FileIdentity{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                      join(info.nFileSizeHigh, info.nFileSizeLow),
                      FileTime{join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)},
                      info.nNumberOfLinks};
}

bool Win32AccessGrant::GrantToAuthenticatedUsers(GrantHandle object, bool folder) {
  const SecurityCalls calls;
  if (!calls.Found()) return false;
  PACL old_list = nullptr;
  PSECURITY_DESCRIPTOR old_descriptor = nullptr;
  if (calls.get_info(Native(object), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old_list, nullptr,
                     &old_descriptor) != ERROR_SUCCESS)
    return false;
  AuthenticatedUsersSid users;
  EXPLICIT_ACCESS_A entry{};
  entry.grfAccessPermissions = FILE_ALL_ACCESS;
  entry.grfAccessMode = GRANT_ACCESS;
  entry.grfInheritance = folder ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = reinterpret_cast<LPSTR>(&users);
  PACL new_list = nullptr;
  bool granted = false;
  if (calls.set_entries(1, &entry, old_list, &new_list) == ERROR_SUCCESS) {
    granted = WriteList(calls, Native(object), new_list, old_descriptor);
    LocalFree(new_list);
  }
  LocalFree(old_descriptor);
  return granted;
}

void Win32AccessGrant::Close(GrantHandle object) {
  folder_paths_.erase(object.value);
  CloseHandle(Native(object));
}

}  // namespace platform
