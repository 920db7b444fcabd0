/*
 * Converts between a self-relative security descriptor held as bytes and a list of allow and deny
 * entries. Reading goes from the header to the ACL and then through its ACEs, each step bounded by
 * the block around it, and the first thing that does not fit makes the whole read fail. Writing
 * adds up the sizes first, because the header at the front holds offsets to parts appended after
 * it.
 */
#include "server/access/DescriptorBlob.h"

#include <cstring>

#include "server/access/AccessRights.h"

namespace rights {
namespace {

constexpr size_t kSidFixedBytes = 8;
constexpr uint8_t kMaxSubAuthorities = 15;

template <typename T>
bool ReadAt(const uint8_t* data, size_t size, size_t offset, T& out) {
  // The first test keeps the unsigned subtraction from wrapping: with size 20 and offset 24, size
  // - offset would be huge and pass.
  if (offset > size || size - offset < sizeof(T)) return false;
  std::memcpy(&out, data + offset, sizeof(T));
  return true;
}

template <typename T>
void Append(std::vector<uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

// Owner and group, when the descriptor names them, must be whole SIDs.
bool SidOffsetValid(const uint8_t* data, size_t size, uint32_t offset) {
  // Offset 0 means that the descriptor names no owner or group.
  if (offset == 0) return true;
  if (offset < sizeof(SdRelativeHeader) || offset >= size) return false;
  return ReadSid(data + offset, size - offset).has_value();
}

}  // namespace

std::optional<Sid> ReadSid(const uint8_t* data, size_t available) {
  if (available < kSidFixedBytes) return std::nullopt;
  const uint8_t revision = data[0];
  const uint8_t subs = data[1];
  if (revision != 1 || subs > kMaxSubAuthorities) return std::nullopt;
  // Two sub-authorities give 8 + 4 * 2 = 16 bytes, as in the Administrators SID below. Bytes
  // beyond that length are not copied.
  const size_t length = kSidFixedBytes + 4u * subs;
  if (available < length) return std::nullopt;
  return Sid(data, data + length);
}

// The length must match exactly, so a SID with trailing bytes is not valid here although ReadSid
// accepts it.
bool IsValidSid(const Sid& sid) {
  auto read = ReadSid(sid.data(), sid.size());
  return read && read->size() == sid.size();
}

Sid WorldSid() { return {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}; }

Sid BuiltinAdministratorsSid() { return {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}; }

std::optional<Dacl> ReadDescriptorDacl(const uint8_t* data, size_t size) {
  if (!data || size > kMaxStoredBytes) return std::nullopt;
  SdRelativeHeader header;
  if (!ReadAt(data, size, 0, header)) return std::nullopt;
  if (header.revision != 1 || !(header.control & kSeSelfRelative)) return std::nullopt;
  if (!(header.control & kSeDaclPresent) || header.daclOffset == 0) return std::nullopt;
  if (!SidOffsetValid(data, size, header.ownerOffset) || !SidOffsetValid(data, size, header.groupOffset))
    return std::nullopt;
  if (header.daclOffset < sizeof(SdRelativeHeader)) return std::nullopt;

  AclHeader acl;
  if (!ReadAt(data, size, header.daclOffset, acl)) return std::nullopt;
  // The subtraction cannot wrap, since ReadAt has just found a whole header at daclOffset.
  if ((acl.revision != 2 && acl.revision != 4) || acl.size < sizeof(AclHeader) ||
      acl.size > size - header.daclOffset)
    return std::nullopt;

  const size_t aclEnd = size_t(header.daclOffset) + acl.size;
  size_t pos = size_t(header.daclOffset) + sizeof(AclHeader);
  Dacl dacl;
  // With no entries the result is an empty list, which is not the same as no result.
  for (uint16_t i = 0; i < acl.aceCount; ++i) {
    AceHeader ace;
    // Bounded by the end of the ACL, not of the block, so an entry cannot run into the SIDs stored
    // behind it.
    if (!ReadAt(data, aclEnd, pos, ace)) return std::nullopt;
    if (ace.size < sizeof(AceHeader) + kSidFixedBytes || ace.size > aclEnd - pos) return std::nullopt;
    if (ace.type != kAceAllowed && ace.type != kAceDenied) return std::nullopt;
    auto sid = ReadSid(data + pos + sizeof(AceHeader), ace.size - sizeof(AceHeader));
    if (!sid) return std::nullopt;
    dacl.push_back(Ace{ace.type, ace.flags, ace.mask, std::move(*sid)});
    pos += ace.size;
  }
  return dacl;
}

// One entry for the world SID makes an ACL of 8 + 8 + 12 = 28 bytes, so the owner starts at 20 +
// 28 = 48. The parts must be appended in the order in which the offsets were counted.
std::vector<uint8_t> WriteDescriptor(const Dacl& dacl, const Sid* owner, const Sid* group) {
  size_t aclSize = sizeof(AclHeader);
  for (const Ace& ace : dacl) aclSize += sizeof(AceHeader) + ace.sid.size();
  std::vector<uint8_t> out;
  if (aclSize > 0xFFFF) return out;  // more entries than an ACL can hold

  SdRelativeHeader header{};
  header.revision = 1;
  header.control = kSeSelfRelative | kSeDaclPresent;
  header.daclOffset = sizeof(SdRelativeHeader);
  size_t next = sizeof(SdRelativeHeader) + aclSize;
  if (owner) {
    header.ownerOffset = static_cast<uint32_t>(next);
    next += owner->size();
  }
  // Without an owner the group directly follows the ACL.
  if (group) header.groupOffset = static_cast<uint32_t>(next);
  Append(out, header);

  AclHeader acl{kAclRevision, 0, static_cast<uint16_t>(aclSize), static_cast<uint16_t>(dacl.size()), 0};
  Append(out, acl);
  for (const Ace& ace : dacl) {
    AceHeader h{ace.type, ace.flags, static_cast<uint16_t>(sizeof(AceHeader) + ace.sid.size()), ace.mask};
    Append(out, h);
    out.insert(out.end(), ace.sid.begin(), ace.sid.end());
  }
  if (owner) out.insert(out.end(), owner->begin(), owner->end());
  if (group) out.insert(out.end(), group->begin(), group->end());
  return out;
}

Dacl DefaultDacl() { return {Ace{kAceAllowed, 0, kFullControl, WorldSid()}}; }
Dacl AdministratorsOnlyDacl() {
  return {Ace{kAceAllowed, 0, kFullControl, BuiltinAdministratorsSid()}};
}

Dacl MapDaclGenerics(Dacl dacl) {
  for (Ace& ace : dacl) ace.mask = MapServerRights(ace.mask);
  return dacl;
}

}  // namespace rights
