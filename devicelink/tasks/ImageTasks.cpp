// Handlers that move device memory: opening the port, the whole device
// image, the group headers and single parts.
#include <cstdio>
#include <cstring>
#include <vector>

#include "devicelink/protocol/ComError.h"
#include "devicelink/protocol/GroupBlocks.h"
#include "devicelink/tasks/ComThread.h"
#include "devicelink/tasks/DeviceModel.h"
#include "resources/ids/portwork.h"

namespace {

using porttask::ImageSlotOffset;

bool HasExtraBlock(uint32_t portType) {
  return portType == 1 || portType == 5 || portType == 6 || portType == 7;
}

void SetMaskBit(uint8_t* image, int bank, int page, int slot, bool on) {
  uint8_t* p = image + ImageSlotOffset(bank, 0, 0) + 159 + 4 * page + slot / 8;
  if (on)
    *p |= uint8_t(1 << (slot % 8));
  else
    *p &= uint8_t(~(1 << (slot % 8)));
}

}  // namespace

// A task record that could not be copied or stored: a task replaced by a
// duplicate ends quietly (error 0); any other failure (the queue lock not
// obtained) ends with a time-out and its text.
void Z4_COM_Thread::CopyFailed(Z4_COM_TASK& task) {
  CLockedCode lock(&m_queueLock, 500);
  bool replaced = lock.IsLocked() && !m_queue.Find(task.id);
  task.success = 0;
  task.error = replaced ? Z4_ERR_NONE : Z4_ERR_TIMEOUT;
  task.done = 1;
}

bool Z4_COM_Thread::FetchRecord(Z4_COM_TASK& task, std::vector<uint8_t>& record) {
  record.assign(porttask::FindTaskKind(task.code)->size, 0);
  if (GetTaskData(task.id, record.data(), uint32_t(record.size()))) return true;
  CopyFailed(task);
  return false;
}

bool Z4_COM_Thread::StoreRecord(Z4_COM_TASK& task, std::vector<uint8_t>& record) {
  memcpy(record.data(), &task, sizeof task);
  if (StoreResult(record.data(), uint32_t(record.size()))) return true;
  CopyFailed(task);
  return false;
}

void Z4_COM_Thread::TaskInitCom(Z4_COM_TASK& task) {
  ReportInfoById(1, IDS_PORT_INIT_COM, int(task.block[0]));
  // A newly opened port may lead to another machine, or one whose memory
  // changed meanwhile: no write is skipped on what was seen before.
  ForgetCache();
  // The success byte is the port type the server found (0: not opened).
  task.success = uint8_t(m_port.InitCom(task.block[1]));
  task.done = 1;
}

void Z4_COM_Thread::TaskNotBuilt(Z4_COM_TASK& task) {
  task.success = 0;
  task.error = Z4_ERR_NOT_SUPPORTED;
  task.done = 1;
}

void Z4_COM_Thread::TaskReadZ4(Z4_COM_TASK& task) {
  std::vector<uint8_t> record;
  if (!FetchRecord(task, record)) return;
  uint8_t* image = record.data() + porttask::kHeaderSize;
  uint8_t* id = image + porttask::kImageIdentOffset;
  if (!ReadIdent(task, id)) return;
  uint32_t deadline = task.timeout;
  const int banks = ident::Banks(id), pages = ident::Pages(id);
  Progress progress(*this, IDS_PORT_RECEIVE_PROGRESS);
  const size_t slots = size_t(banks) * size_t(pages) * 32;
  for (int b = 0; b < banks; ++b) {
    for (int g = 0; g < pages; ++g) {
      uint8_t* header = image + ImageSlotOffset(b, g, 0);
      for (int n = 0; n < 32; ++n) {
        progress.Step((size_t(b) * size_t(pages) + size_t(g)) * 32 + size_t(n), slots);
        uint8_t* slot = image + ImageSlotOffset(b, g, n);
        if (n > 0 && !(header[96 + n] & 0x80)) {
          memset(slot, 0xFF, 256);
          SetMaskBit(image, b, g, n, false);
          continue;
        }
        if (!ReadTaskBlock(uint8_t(0x20 + n), b, g, task, &deadline)) return;
        if (n == 0) {
          memcpy(slot, task.block, 256);
          if (task.version == 0 && memcmp(slot + 21, "9Ar", 3) != 0) memset(slot + 97, 0xFF, 31);
          continue;
        }
        if (m_rules.syncRecordType) m_rules.syncRecordType(task.block);
        memcpy(slot, task.block, 256);
        if (task.version == 0 && IsEmptyRecord(slot))
          memset(header + 96 + n, 0, size_t(32 - n));
        else
          header[96 + n] = uint8_t(0x80 | (slot[15] & 7) << 4 | (slot[14] & 0x0F));
      }
    }
  }
  if (HasExtraBlock(m_port.PortType())) {
    if (!ReadTaskBlock(0x20, 0, 8, task, &deadline)) return;
    memcpy(image + porttask::kImageExtraOffset, task.block, 256);
    uint32_t one = 1;
    memcpy(image + porttask::kImageExtraFlagOffset, &one, 4);
  }
  uint8_t* h[4];
  for (int g = 0; g < 4; ++g) h[g] = image + ImageSlotOffset(0, g, 0);
  if (m_rules.stampDataVersion && m_rules.defaultGas) {
    uint8_t gas[80];
    m_rules.defaultGas(gas);
    unsigned version = m_rules.stampDataVersion(h[0], h[1]);
    RepairGroupBlocks(h[0], h[1], h[2], h[3], task.network, task.node, task.channel, version, gas);
  }
  StoreRecord(task, record);
  task.done = 1;
}

void Z4_COM_Thread::TaskWriteZ4(Z4_COM_TASK& task) {
  std::vector<uint8_t> record;
  if (!FetchRecord(task, record)) return;
  uint8_t* image = record.data() + porttask::kHeaderSize;
  uint8_t* id = image + porttask::kImageIdentOffset;
  if (!ReadIdent(task, id)) return;
  const int banks = ident::Banks(id), pages = ident::Pages(id);
  const bool groups = m_rules.useGroups ? m_rules.useGroups() : true;
  // Check pass: nothing is written when one record cannot go to this device.
  for (int b = 0; b < banks; ++b) {
    for (int g = 0; g < pages; ++g) {
      uint8_t* header = image + ImageSlotOffset(b, g, 0);
      for (int n = 1; n < 32; ++n) {
        if (!(header[96 + n] & 0x80)) {
          SetMaskBit(image, b, g, n, false);
          continue;
        }
        if (!m_rules.adaptPart) continue;
        uint32_t r = m_rules.adaptPart(image + ImageSlotOffset(b, g, n), task.version, b, g, n,
                                       task.kind, groups);
        if (r) SetMaskBit(image, b, g, n, true);
        uint8_t refusal = m_rules.refusalError ? m_rules.refusalError(r) : 0;
        if (refusal) {
          task.success = 0;
          task.error = refusal;
          task.block[0] = uint8_t(n);
          task.block[1] = uint8_t(g);
          task.block[2] = uint8_t(b);
          task.done = 1;
          return;
        }
      }
    }
  }
  uint32_t deadline = task.timeout;
  Progress progress(*this, IDS_PORT_SEND_PROGRESS);
  const size_t slots = size_t(banks) * size_t(pages) * 32;
  for (int b = 0; b < banks; ++b) {
    for (int g = 0; g < 4; ++g) {
      if (g >= pages) {
        memset(image + ImageSlotOffset(b, g, 0), 0, 32 * 256);
        continue;
      }
      uint8_t* header = image + ImageSlotOffset(b, g, 0);
      for (int n = 0; n < 32; ++n) {
        progress.Step((size_t(b) * size_t(pages) + size_t(g)) * 32 + size_t(n), slots);
        uint8_t* slot = image + ImageSlotOffset(b, g, n);
        bool used = n == 0 || (header[96 + n] & 0x80);
        if (!used && task.version != 0) continue;
        if (used)
          memcpy(task.block, slot, 256);
        else
          memset(task.block, 0xFF, 256);
        if (!ReadTaskBlock(uint8_t(0xA0 + n), b, g, task, &deadline)) return;
        memcpy(slot, task.block, 256);  // the header as sent (byte 175, slot masks)
        if (n > 0 && m_rules.syncRecordType) m_rules.syncRecordType(slot);
      }
    }
  }
  uint32_t extra = 0;
  memcpy(&extra, image + porttask::kImageExtraFlagOffset, 4);
  if (HasExtraBlock(m_port.PortType()) && extra == 1) {
    memcpy(task.block, image + porttask::kImageExtraOffset, 256);
    if (!ReadTaskBlock(0xA0, 0, 8, task, &deadline)) return;
  }
  StoreRecord(task, record);
  task.done = 1;
}

void Z4_COM_Thread::TaskSendGroupHeaders(Z4_COM_TASK& task) {
  std::vector<uint8_t> record;
  if (!FetchRecord(task, record)) return;
  uint8_t id[256];
  if (!ReadIdent(task, id)) return;
  // What the sender changed, in the posted header's block; no page named:
  // every page is written as posted.
  porttask::DirectoryChanges changes;
  memcpy(&changes, reinterpret_cast<const Z4_COM_TASK*>(record.data())->block, sizeof changes);
  uint8_t* data = record.data() + porttask::kHeaderSize;
  uint8_t* headers = data + 2;
  const int banks = ident::Banks(id), count = ident::Pages(id);
  uint32_t deadline = task.timeout;
  bool named = false;
  for (uint8_t b : changes.pages) named |= b != 0;
  porttask::DirectoryChanges written{};
  if (!named) {
    for (int b = 0; b < banks; ++b) {
      for (int g = 0; g < count; ++g) {
        memcpy(task.block, headers + b * 1024 + g * 256, 256);
        if (!ReadTaskBlock(0xA0, b, g, task, &deadline)) return;
        written.SetPage(unsigned(b * 4 + g));
      }
    }
  } else if (!SendChangedPages(task, headers, changes, banks, count, &deadline, written)) {
    return;
  }
  data[0] = uint8_t(count);
  data[1] = uint8_t(banks);
  // The finished task's block names the pages written.
  memcpy(task.block, &written, sizeof written);
  if (!StoreRecord(task, record)) return;
  task.success = 1;
  task.done = 1;
}

// Each named page is read from the machine first; it keeps every byte in
// which the posted page equals that page as a read of the machine gives it
// (bank 0's pages after the repair of a read), and every part entry not
// named, which a read gives from the part records: a byte the sender did not
// change keeps what the machine holds. The difference marks of a common page
// (bytes 159-174) are the sender's. A page that then equals the
// machine's is not written. The headers get the named pages as the machine
// holds them at the end; written names the pages written.
bool Z4_COM_Thread::SendChangedPages(Z4_COM_TASK& task, uint8_t* headers,
                                     const porttask::DirectoryChanges& changes, int banks, int count,
                                     uint32_t* deadline, porttask::DirectoryChanges& written) {
  auto named = [&](int b, int g) { return changes.Page(unsigned(b * 4 + g)); };
  auto read = [&](int b, int g, uint8_t* out) {
    if (!ReadTaskBlock(0x20, b, g, task, deadline)) return false;
    memcpy(out, task.block, 256);
    return true;
  };
  // Bank 0 as a read gives it: its four pages repaired together.
  uint8_t raw0[4][256] = {}, read0[4][256] = {};
  bool bank0 = false;
  for (int g = 0; g < count && g < 4; ++g) bank0 |= named(0, g);
  if (bank0) {
    for (int g = 0; g < count && g < 4; ++g)
      if (!read(0, g, raw0[g])) return false;
    memcpy(read0, raw0, sizeof read0);
    if (m_rules.stampDataVersion && m_rules.defaultGas) {
      uint8_t gas[80];
      m_rules.defaultGas(gas);
      unsigned version = m_rules.stampDataVersion(read0[0], read0[1]);
      RepairGroupBlocks(read0[0], read0[1], read0[2], read0[3], task.network, task.node, task.channel,
                        version, gas);
    }
  }
  for (int b = 0; b < banks; ++b) {
    for (int g = 0; g < count && g < 4; ++g) {
      if (!named(b, g)) continue;
      uint8_t raw[256], asRead[256];
      if (b == 0) {
        memcpy(raw, raw0[g], 256);
        memcpy(asRead, read0[g], 256);
      } else {
        if (!read(b, g, raw)) return false;
        memcpy(asRead, raw, 256);
      }
      uint8_t* posted = headers + b * 1024 + g * 256;
      uint8_t page[256];
      for (int i = 0; i < 256; ++i) page[i] = posted[i] != asRead[i] ? posted[i] : raw[i];
      for (int i = 0; i < 31; ++i)
        page[97 + i] = changes.Entry(unsigned(b * 4 + g), unsigned(i)) ? posted[97 + i] : raw[97 + i];
      // The difference marks of a common page are the sender's.
      if (g == 0) memcpy(page + 159, posted + 159, 16);
      if (memcmp(page, raw, 256) == 0) {
        memcpy(posted, raw, 256);
        continue;
      }
      memcpy(task.block, page, 256);
      if (!ReadTaskBlock(0xA0, b, g, task, deadline)) return false;
      memcpy(posted, task.block, 256);  // as written (byte 175, slot masks)
      written.SetPage(unsigned(b * 4 + g));
    }
  }
  return true;
}

void Z4_COM_Thread::TaskPartTransfer(Z4_COM_TASK& task) {
  uint8_t record[porttask::kHeaderSize + 3];
  if (!GetTaskData(task.id, record, sizeof record)) {
    CopyFailed(task);
    return;
  }
  const uint8_t bank = record[306], page = record[307], slot = record[308];
  uint8_t block = uint8_t(0x20 + slot);
  uint8_t id[256];
  if (!ReadIdent(task, id)) return;
  if (task.code == porttask::kSendPart) {
    // The adaptation checks the record; the record sent is the one posted.
    uint8_t check[256];
    memcpy(check, reinterpret_cast<Z4_COM_TASK*>(record)->block, 256);
    bool groups = m_rules.useGroups ? m_rules.useGroups() : true;
    uint32_t r = m_rules.adaptPart
                     ? m_rules.adaptPart(check, task.version, bank, page, slot, task.kind, groups)
                     : 0;
    uint8_t refusal = m_rules.refusalError ? m_rules.refusalError(r) : 0;
    if (refusal) {
      task.success = 0;
      task.error = refusal;
      task.done = 1;
      return;
    }
    block |= 0x80;
  }
  uint32_t deadline = task.timeout;
  if (!ReadTaskBlock(block, bank, page, task, &deadline)) return;
  if (task.code == porttask::kReceivePart) {
    if (IsEmptyRecord(task.block)) {
      task.success = 0;
      task.error = Z4_ERR_PART_INVALID;
    } else if (m_rules.syncRecordType) {
      m_rules.syncRecordType(task.block);
    }
  }
  task.done = 1;
}
