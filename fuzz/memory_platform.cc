/*
 * Implements the platform's file calls on three containers: files_ maps a normalised path to a
 * name and a shared byte buffer, dirs_ is the set of directory paths, and handles_ holds what is
 * open. Calls that take a path turn it into a key with Key first; calls that take a directory
 * handle build a path with InDir and then go the same way. An open file handle shares ownership of
 * the buffer, so reads and writes need no name, and deleting or renaming the file leaves the
 * handle working. Outcomes are reported as DOS error codes.
 */
#include "fuzz/memory_platform.h"

#include <algorithm>
#include <cstring>

namespace vantrel::fuzz {

namespace {

// The largest length a 32-bit size can report; the limit below it is smaller and is the one that
// decides.
constexpr uint64_t kMaxFileLength = 0xFFFFFFFFu;
// A file the fuzzed code makes no larger than this: what an input asks
// beyond it is refused as a full disk, so that no input needs gigabytes.
constexpr uint64_t kMaxMemoryFile = 64u << 20;

// Changes ASCII letters alone, so bytes above 127 pass through whatever the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// DOS wildcards: '*' any run of characters, '?' any one; both sides lower case.
bool Matches(const char* pattern, const char* name) {
  for (; *pattern != '\0'; ++pattern, ++name) {
    if (*pattern == '*') {
      while (pattern[1] == '*') ++pattern;
      // Tries the rest of the pattern at each position of the name, the empty end included, so '*'
      // may also match nothing. For "*.jhr" and "area.jhr" the tail ".jhr" fails at offsets 0 to 3
      // and matches at 4.
      for (const char* rest = name;; ++rest) {
        if (Matches(pattern + 1, rest)) return true;
        if (*rest == '\0') return false;
      }
    }
    if (*name == '\0') return false;
    if (*pattern != '?' && *pattern != *name) return false;
  }
  // The pattern is used up, so the name must be too: "area" does not match "area.jhr".
  return *name == '\0';
}

}  // namespace

// Leaves no directory at all, so opening or creating a file by path fails with kDosPathNotFound
// until Reset runs.
void MemoryPlatform::Clear() {
  files_.clear();
  dirs_.clear();
  handles_.clear();
  // Swapping with a temporary gives the string's memory back, which clear() need not do.
  std::string().swap(cwd_);
}

// Handle numbers and the clock start from the same values each time, so an input behaves the same
// whatever ran before it. The root is stored as the empty string because Parent("/mem") gives
// that; without it nothing could be created beside kRoot.
void MemoryPlatform::Reset() {
  Clear();
  nextHandle_ = 3;
  dirs_.insert("");  // the root
  dirs_.insert(kRoot);
  cwd_ = kRoot;
  clock_ = ClockReading{2026, 12, 22, 2, 8, 30, 0, 0};
}

std::map<std::string, std::string> MemoryPlatform::Files() const {
  std::map<std::string, std::string> out;
  for (const auto& [key, file] : files_)
    out.emplace(key, std::string(file.bytes->begin(), file.bytes->end()));
  return out;
}

// With the current directory "/mem", the path "Sub\..\AREA.JHR" becomes "/mem/Sub/../AREA.JHR" and
// is then taken part by part: "/mem", "/mem/sub", back to "/mem", and at last "/mem/area.jhr".
// Nothing is looked up, so the parts need not exist.
std::string MemoryPlatform::Key(const std::string& path) const {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty() || p[0] != '/') p = cwd_ + "/" + p;
  std::string key;
  size_t at = 0;
  while (at <= p.size()) {
    size_t end = p.find('/', at);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(at, end - at);
    // At the root Parent returns the empty key again, so ".." cannot climb above it.
    if (part == "..") {
      key = Parent(key);
    } else if (!part.empty() && part != ".") {
      key += '/';
      for (char c : part) key += Lower(c);
    }
    at = end + 1;
  }
  return key;
}

std::string MemoryPlatform::Parent(const std::string& key) {
  const size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// Works on the path as the caller wrote it, hence both separators, and keeps the case that Key
// drops; the result becomes the name shown in listings.
std::string MemoryPlatform::Leaf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Numbers count up instead of filling gaps, so the number of a closed handle is not given to the
// next file opened.
uint16_t MemoryPlatform::NewHandle(Open open, FileHandle* handle) {
  *handle = nextHandle_++;
  handles_.emplace(*handle, std::move(open));
  return kDosOk;
}

// The pointer stays valid while other handles come and go, since map nodes do not move, but not
// after this handle is closed.
MemoryPlatform::Open* MemoryPlatform::Find(FileHandle handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

uint16_t MemoryPlatform::HostPath(const std::string& dosPath, std::string* hostPath) {
  *hostPath = Key(dosPath);
  return kDosOk;
}

uint16_t MemoryPlatform::OpenKey(const std::string& key, uint8_t openMode, FileHandle* handle) {
  *handle = kNoHandle;
  if (dirs_.count(key) != 0) return kDosAccessDenied;
  auto it = files_.find(key);
  if (it == files_.end()) {
    // A missing file in an existing directory and a missing directory give different codes.
    return dirs_.count(Parent(key)) != 0 ? kDosFileNotFound : kDosPathNotFound;
  }
  Open open;
  open.bytes = it->second.bytes;
  // The low three bits of the mode decide: 0x40 & 7 is 0, read only, while 0x42 & 7 is 2,
  // writable.
  open.writable = (openMode & 7) != 0;
  return NewHandle(std::move(open), handle);
}

uint16_t MemoryPlatform::OpenFile(const std::string& path, uint8_t openMode, FileHandle* handle) {
  return OpenKey(Key(path), openMode, handle);
}

uint16_t MemoryPlatform::Create(const std::string& key, const std::string& leaf, bool mustBeNew,
                                FileHandle* handle) {
  *handle = kNoHandle;
  if (dirs_.count(Parent(key)) == 0) return kDosPathNotFound;
  if (dirs_.count(key) != 0) return kDosAccessDenied;
  auto it = files_.find(key);
  if (it != files_.end()) {
    if (mustBeNew) return kDosFileExists;
    // Empties the buffer in place, so handles already open on the file see it empty too; the entry
    // keeps the spelling it was first created with.
    it->second.bytes->clear();
  } else {
    it = files_.emplace(key, File{leaf, std::make_shared<Bytes>()}).first;
  }
  Open open;
  open.bytes = it->second.bytes;
  open.writable = true;
  return NewHandle(std::move(open), handle);
}

uint16_t MemoryPlatform::CreateFile(const std::string& path, FileHandle* handle) {
  return Create(Key(path), Leaf(path), false, handle);
}

uint16_t MemoryPlatform::CreateNewFile(const std::string& path, FileHandle* handle) {
  return Create(Key(path), Leaf(path), true, handle);
}

uint16_t MemoryPlatform::CloseFile(FileHandle handle) {
  return handles_.erase(handle) != 0 ? kDosOk : kDosInvalidHandle;
}

// Reading at or past the end succeeds with nothing, and a read across the end is cut: 5 bytes
// asked at offset 8 of a 10-byte file give 2. A directory handle has no buffer and is refused.
uint16_t MemoryPlatform::ReadAt(FileHandle handle, uint32_t offset, void* buf, uint32_t count,
                                uint32_t* got) {
  if (got != nullptr) *got = 0;
  Open* open = Find(handle);
  if (open == nullptr || !open->bytes) return kDosInvalidHandle;
  const Bytes& b = *open->bytes;
  if (offset >= b.size()) return kDosOk;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, b.size() - offset));
  if (n > 0) std::memcpy(buf, b.data() + offset, n);
  if (got != nullptr) *got = n;
  return kDosOk;
}

uint16_t MemoryPlatform::WriteAt(FileHandle handle, uint32_t offset, const void* buf,
                                 uint32_t count, uint32_t* written) {
  if (written != nullptr) *written = 0;
  Open* open = Find(handle);
  if (open == nullptr || !open->bytes) return kDosInvalidHandle;
  if (!open->writable) return kDosAccessDenied;
  if (count == 0) return kDosOk;
  // Added in 64 bits, because 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass the limits. A
  // write over the limit is refused whole and changes nothing.
  const uint64_t end = uint64_t{offset} + count;
  if (end > kMaxFileLength || end > kMaxMemoryFile) return kDosDiskFull;
  Bytes& b = *open->bytes;
  // When the offset lies past the old end, the gap is filled with zeros.
  if (b.size() < end) b.resize(end);
  std::memcpy(b.data() + offset, buf, count);
  if (written != nullptr) *written = count;
  return kDosOk;
}

uint16_t MemoryPlatform::FileSize(FileHandle handle, uint32_t* size) {
  *size = 0;
  Open* open = Find(handle);
  if (open == nullptr || !open->bytes) return kDosInvalidHandle;
  *size = static_cast<uint32_t>(open->bytes->size());
  return kDosOk;
}

// Also lengthens a file, filling the new part with zeros.
uint16_t MemoryPlatform::Truncate(FileHandle handle, uint32_t size) {
  Open* open = Find(handle);
  if (open == nullptr || !open->bytes) return kDosInvalidHandle;
  if (!open->writable) return kDosAccessDenied;
  if (size > kMaxMemoryFile) return kDosDiskFull;
  open->bytes->resize(size);
  return kDosOk;
}

uint16_t MemoryPlatform::LockRegion(FileHandle handle, uint32_t, uint32_t) {
  return Find(handle) != nullptr ? kDosOk : kDosInvalidHandle;
}

uint16_t MemoryPlatform::UnlockRegion(FileHandle handle, uint32_t, uint32_t) {
  return Find(handle) != nullptr ? kDosOk : kDosInvalidHandle;
}

uint16_t MemoryPlatform::DeleteFile(const std::string& path) {
  const std::string key = Key(path);
  if (dirs_.count(key) != 0) return kDosAccessDenied;
  // Drops the name and its reference; the bytes live on while a handle still shares them.
  if (files_.erase(key) != 0) return kDosOk;
  return dirs_.count(Parent(key)) != 0 ? kDosFileNotFound : kDosPathNotFound;
}

// Moves the entry and leaves the buffer where it is, so open handles follow the file. Directories
// are refused as source and as target.
uint16_t MemoryPlatform::RenameKeys(const std::string& from, const std::string& to,
                                    const std::string& leaf, bool replace) {
  auto it = files_.find(from);
  if (it == files_.end()) return dirs_.count(from) != 0 ? kDosAccessDenied : kDosFileNotFound;
  if (dirs_.count(Parent(to)) == 0) return kDosPathNotFound;
  if (dirs_.count(to) != 0) return kDosAccessDenied;
  // Has to come before the next check, which would find the file itself as the target and refuse.
  if (from == to) return kDosOk;
  if (files_.count(to) != 0 && !replace) return kDosAccessDenied;
  // The buffer is taken over before erase makes the iterator invalid.
  File moved{leaf, it->second.bytes};
  files_.erase(it);
  files_[to] = std::move(moved);
  return kDosOk;
}

uint16_t MemoryPlatform::RenameFile(const std::string& from, const std::string& to) {
  return RenameKeys(Key(from), Key(to), Leaf(to), false);
}

uint16_t MemoryPlatform::ReplaceFile(const std::string& from, const std::string& to) {
  return RenameKeys(Key(from), Key(to), Leaf(to), true);
}

uint16_t MemoryPlatform::LinkTarget(const std::string& /*path*/, std::string* target) {
  target->clear();  // no file here is a link
  return kDosOk;
}

uint16_t MemoryPlatform::AppendToFile(const std::string& path, const std::string& text) {
  const std::string key = Key(path);
  auto it = files_.find(key);
  if (it == files_.end()) {
    FileHandle handle = kNoHandle;
    if (uint16_t rc = Create(key, Leaf(path), true, &handle)) return rc;
    // Create hands out a handle that nobody needs here; it is dropped so that it does not stay
    // open.
    handles_.erase(handle);
    it = files_.find(key);
  }
  Bytes& b = *it->second.bytes;
  if (b.size() + text.size() > kMaxMemoryFile) return kDosDiskFull;
  b.insert(b.end(), text.begin(), text.end());
  return kDosOk;
}

uint16_t MemoryPlatform::MakeDirectory(const std::string& path) {
  const std::string key = Key(path);
  // Makes one level at a time: the parent must exist already.
  if (dirs_.count(Parent(key)) == 0) return kDosPathNotFound;
  if (dirs_.count(key) != 0 || files_.count(key) != 0) return kDosAccessDenied;
  dirs_.insert(key);
  return kDosOk;
}

uint16_t MemoryPlatform::RemoveDirectory(const std::string& path) {
  const std::string key = Key(path);
  if (key.empty() || dirs_.count(key) == 0) return kDosPathNotFound;
  // The closing slash keeps "/mem/ab" from counting as content of "/mem/a". Keys are sorted, so if
  // the first one from this prefix on does not begin with it, none does.
  const std::string inside = key + "/";
  auto f = files_.lower_bound(inside);
  auto d = dirs_.lower_bound(inside);
  if ((f != files_.end() && f->first.compare(0, inside.size(), inside) == 0) ||
      (d != dirs_.end() && d->compare(0, inside.size(), inside) == 0))
    return kDosAccessDenied;
  dirs_.erase(key);
  return kDosOk;
}

uint16_t MemoryPlatform::GetCurrentDir(std::string* dir) {
  *dir = cwd_;
  return kDosOk;
}

// The key is stored, so GetCurrentDir gives the path back in lower case.
uint16_t MemoryPlatform::SetCurrentDir(const std::string& path) {
  const std::string key = Key(path);
  if (dirs_.count(key) == 0) return kDosPathNotFound;
  cwd_ = key;
  return kDosOk;
}

uint16_t MemoryPlatform::FindFiles(const std::string& pattern, uint8_t attrMask,
                                   std::vector<DirEntry>* found, bool firstOnly) {
  found->clear();
  const std::string key = Key(pattern);
  const std::string dir = Parent(key);
  if (dirs_.count(dir) == 0) return kDosPathNotFound;
  const std::string leaf = key.substr(dir.size() + 1);
  const std::string inside = dir + "/";
  auto direct = [&](const std::string& k) {
    return k.size() > inside.size() && k.compare(0, inside.size(), inside) == 0 &&
           k.find('/', inside.size()) == std::string::npos;
  };
  if ((attrMask & kAttrDirectory) != 0) {
    for (auto it = dirs_.lower_bound(inside); it != dirs_.end() && direct(*it); ++it) {
      const std::string name = it->substr(inside.size());
      if (!Matches(leaf.c_str(), name.c_str())) continue;
      found->push_back(DirEntry{Leaf(*it), kAttrDirectory, 0, 0});
      if (firstOnly) return kDosOk;
    }
  }
  for (auto it = files_.lower_bound(inside); it != files_.end(); ++it) {
    if (it->first.compare(0, inside.size(), inside) != 0) break;
    // Files deeper down sort among the direct ones ("/mem/a/x" before "/mem/b"), so they are
    // skipped and do not end the loop.
    if (!direct(it->first)) continue;
    const std::string name = it->first.substr(inside.size());
    if (!Matches(leaf.c_str(), name.c_str())) continue;
    const auto size = static_cast<uint32_t>(it->second.bytes->size());
    found->push_back(DirEntry{it->second.name, kAttrArchive, size, 0});
    if (firstOnly) return kDosOk;
  }
  return found->empty() ? kDosNoMoreFiles : kDosOk;
}

uint16_t MemoryPlatform::OpenDirectory(const std::string& path, FileHandle* dir) {
  *dir = kNoHandle;
  const std::string key = Key(path);
  if (dirs_.count(key) == 0) return files_.count(key) != 0 ? kDosAccessDenied : kDosPathNotFound;
  Open open;
  // The buffer stays null, which is how the other calls tell a directory handle from a file
  // handle.
  open.dir = key;
  return NewHandle(std::move(open), dir);
}

// An empty result means that the handle is unknown or belongs to a file; callers turn it into
// kDosInvalidHandle.
std::string MemoryPlatform::InDir(FileHandle dir, const std::string& name) {
  Open* open = Find(dir);
  if (open == nullptr || open->bytes) return std::string();
  return open->dir + "/" + name;
}

uint16_t MemoryPlatform::CreateNewFileIn(FileHandle dir, const std::string& name,
                                         FileHandle* handle) {
  const std::string path = InDir(dir, name);
  if (path.empty()) return kDosInvalidHandle;
  return Create(Key(path), name, true, handle);
}

uint16_t MemoryPlatform::OpenFileIn(FileHandle dir, const std::string& name, uint8_t openMode,
                                    FileHandle* handle, uint32_t* size) {
  *size = 0;
  const std::string path = InDir(dir, name);
  if (path.empty()) return kDosInvalidHandle;
  const uint16_t rc = OpenKey(Key(path), openMode, handle);
  if (rc == kDosOk) *size = static_cast<uint32_t>(Find(*handle)->bytes->size());
  return rc;
}

uint16_t MemoryPlatform::ReopenFileIn(FileHandle dir, const std::string& name, FileHandle handle,
                                      uint8_t openMode, FileHandle* reopened) {
  *reopened = kNoHandle;
  const Open* was = Find(handle);
  if (was == nullptr || !was->bytes) return kDosInvalidHandle;
  const std::shared_ptr<Bytes> bytes = was->bytes;
  uint32_t size = 0;
  if (uint16_t rc = OpenFileIn(dir, name, openMode, reopened, &size)) return rc;
  // Compares the buffers' identity, not their contents: if the name now belongs to another file,
  // even one with equal bytes, the new handle is closed again.
  if (Find(*reopened)->bytes != bytes) {
    CloseFile(*reopened);
    *reopened = kNoHandle;
    return kDosFileNotFound;
  }
  return kDosOk;
}

uint16_t MemoryPlatform::DeleteFileIn(FileHandle dir, const std::string& name) {
  const std::string path = InDir(dir, name);
  if (path.empty()) return kDosInvalidHandle;
  return DeleteFile(path);
}

uint16_t MemoryPlatform::RenameFileIn(FileHandle dir, const std::string& from,
                                      const std::string& to) {
  const std::string a = InDir(dir, from), b = InDir(dir, to);
  // Both paths come from the same handle, so checking one covers the other.
  if (a.empty()) return kDosInvalidHandle;
  return RenameKeys(Key(a), Key(b), to, false);
}

// The name "x" merely tests the handle. The buffer belongs to the new handle alone, so closing it
// before LinkFileIn loses the bytes.
uint16_t MemoryPlatform::CreateUnnamedFileIn(FileHandle dir, FileHandle* handle) {
  *handle = kNoHandle;
  if (InDir(dir, "x").empty()) return kDosInvalidHandle;
  Open open;
  open.bytes = std::make_shared<Bytes>();
  open.writable = true;
  return NewHandle(std::move(open), handle);
}

uint16_t MemoryPlatform::LinkFileIn(FileHandle dir, FileHandle handle, const std::string& name) {
  const std::string path = InDir(dir, name);
  Open* open = Find(handle);
  if (path.empty() || open == nullptr || !open->bytes) return kDosInvalidHandle;
  const std::string key = Key(path);
  if (files_.count(key) != 0 || dirs_.count(key) != 0) return kDosAccessDenied;
  // The name shares the handle's buffer, so later writes through the handle show in the file.
  files_[key] = File{name, open->bytes};
  return kDosOk;
}

// Leaves out files in subdirectories and names that begin with a dot; names come in key order but
// with the case they were created with.
uint16_t MemoryPlatform::ListFilesIn(FileHandle dir, std::vector<std::string>* names) {
  names->clear();
  Open* open = Find(dir);
  if (open == nullptr || open->bytes) return kDosInvalidHandle;
  const std::string inside = open->dir + "/";
  for (auto it = files_.lower_bound(inside); it != files_.end(); ++it) {
    if (it->first.compare(0, inside.size(), inside) != 0) break;
    if (it->first.find('/', inside.size()) != std::string::npos) continue;
    if (!it->second.name.empty() && it->second.name[0] == '.') continue;
    names->push_back(it->second.name);
  }
  return kDosOk;
}

}  // namespace vantrel::fuzz
