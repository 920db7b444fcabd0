#pragma once
// The server object's security descriptor in the self-relative layout of
// Windows (header, ACL, ACEs, SIDs), read and written byte by byte. The
// stored form ("Access.BIN") carries the DACL alone; the form checked in a
// process adds the owner and group of its token. Reading checks every
// offset and size against the block, so a cut or crafted file is refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rights {

#pragma pack(push, 1)
struct SdRelativeHeader {
  uint8_t revision;  // 1
  uint8_t sbz1;
  uint16_t control;
  uint32_t ownerOffset;
  uint32_t groupOffset;
  uint32_t saclOffset;
  uint32_t daclOffset;
};
static_assert(sizeof(SdRelativeHeader) == 20);

struct AclHeader {
  uint8_t revision;  // 2, or 4 for object ACEs
  uint8_t sbz1;
  uint16_t size;  // the whole ACL with its ACEs
  uint16_t aceCount;
  uint16_t sbz2;
};
static_assert(sizeof(AclHeader) == 8);

struct AceHeader {
  uint8_t type;
  uint8_t flags;
  uint16_t size;  // the whole ACE with its SID
  uint32_t mask;
};
static_assert(sizeof(AceHeader) == 8);
#pragma pack(pop)

constexpr uint16_t kSeDaclPresent = 0x0004;
constexpr uint16_t kSeSelfRelative = 0x8000;
constexpr uint8_t kAceAllowed = 0;
constexpr uint8_t kAceDenied = 1;
constexpr uint8_t kAclRevision = 2;
// Far above any real rights file (an ACL is at most 64 KiB); larger files
// are refused before they are read.
constexpr size_t kMaxStoredBytes = 0x20000;

// A SID as its raw bytes (revision 1, sub-authority count, authority, subs).
using Sid = std::vector<uint8_t>;

struct Ace {
  uint8_t type = kAceAllowed;
  uint8_t flags = 0;
  uint32_t mask = 0;
  Sid sid;
  bool operator==(const Ace&) const = default;
};

using Dacl = std::vector<Ace>;

// A SID read from at most `available` bytes; none when cut or malformed.
std::optional<Sid> ReadSid(const uint8_t* data, size_t available);
// "S-1-1-0" and the like.
Sid WorldSid();
Sid BuiltinAdministratorsSid();
bool IsValidSid(const Sid& sid);

// The DACL of a self-relative descriptor; none when the block is not a
// whole, valid descriptor with a DACL made of allow and deny entries.
std::optional<Dacl> ReadDescriptorDacl(const uint8_t* data, size_t size);

// A self-relative descriptor: the DACL, then owner and group when given;
// empty when the entries do not fit one ACL.
std::vector<uint8_t> WriteDescriptor(const Dacl& dacl, const Sid* owner = nullptr,
                                     const Sid* group = nullptr);

// The descriptor every process starts from without a rights file: the
// world SID holds full control.
Dacl DefaultDacl();
// The descriptor of a rights file that is there but cannot be read: the
// Administrators group holds full control, nobody else any right.
Dacl AdministratorsOnlyDacl();

// The entries' generic bits mapped as the object maps them.
Dacl MapDaclGenerics(Dacl dacl);

}  // namespace rights
