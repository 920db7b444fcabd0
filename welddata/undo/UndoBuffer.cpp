/*
 * Keeps undo steps as byte differences between a caller-owned buffer of up to 256 bytes and a
 * snapshot of its last recorded state. Undo and Redo both call Record first, so pending edits
 * become a step of their own.
 */
#include "welddata/undo/UndoBuffer.h"

#include <cstring>

void CUndoBuffer::Attach(uint8_t* buffer, int n) {
  m_buffer = buffer;
  if (n < 0) return;
  if (n > 256) n = 256;
  m_size = n;
  m_position = -1;
  m_steps.clear();
  m_pairs.clear();
  m_snapshot.assign(n, 0);
  if (buffer) memcpy(m_snapshot.data(), buffer, n);
}

bool CUndoBuffer::Record() {
  if (!m_buffer) return false;
  std::vector<Pair> collected;
  for (int i = 0; i < m_size; ++i)
    if (m_buffer[i] != m_snapshot[i])
      collected.push_back({uint8_t(i), uint8_t(m_buffer[i] - m_snapshot[i])});
  if (collected.empty()) return false;
  ++m_position;
  uint32_t first = 0;
  if (m_position > 0) first = m_steps[m_position - 1].first + m_steps[m_position - 1].count;
  // A new step ends the redo branch, so its steps and their pairs are cut off together.
  m_steps.resize(m_position);  // drops every redo step
  m_pairs.resize(first);
  m_steps.push_back({first, uint32_t(collected.size())});
  m_pairs.insert(m_pairs.end(), collected.begin(), collected.end());
  memcpy(m_snapshot.data(), m_buffer, m_size);
  return true;
}

void CUndoBuffer::Apply(const Step& step, int sign) {
  for (uint32_t i = 0; i < step.count; ++i) {
    const Pair& pair = m_pairs[step.first + i];
    // Differences wrap modulo 256: a change from 250 to 5 is stored as 11, and 5 - 11 gives 250
    // again.
    m_buffer[pair.offset] = uint8_t(m_buffer[pair.offset] + sign * pair.difference);
  }
  memcpy(m_snapshot.data(), m_buffer, m_size);
}

bool CUndoBuffer::Undo() {
  Record();
  if (m_position < 0 || !m_buffer) return false;
  Apply(m_steps[m_position], -1);
  --m_position;
  return true;
}

bool CUndoBuffer::Redo() {
  // If this records pending edits, the redo steps are gone and the call returns false.
  Record();
  if (m_position + 1 >= int(m_steps.size()) || !m_buffer) return false;
  ++m_position;
  Apply(m_steps[m_position], +1);
  return true;
}
