#pragma once
// Undo and redo over one working buffer of at most 256 bytes: a snapshot plus,
// per recorded step, the (offset, difference mod 256) pairs of the changed
// bytes.
#include <cstdint>
#include <vector>

class CUndoBuffer {
 public:
  CUndoBuffer() = default;
  CUndoBuffer(const CUndoBuffer&) = delete;
  CUndoBuffer& operator=(const CUndoBuffer&) = delete;

  // n >= 0: drops every step and takes a snapshot of the buffer (n is capped
  // at 256: offsets are single bytes). n < 0: only re-points the buffer and
  // keeps the history.
  void Attach(uint8_t* buffer, int n);
  bool Record();
  bool Undo();
  bool Redo();
  bool CanUndo() const { return m_position >= 0; }
  bool CanRedo() const { return m_position + 1 < int(m_steps.size()); }

 private:
  struct Step {
    uint32_t first;
    uint32_t count;
  };
  struct Pair {
    uint8_t offset;
    uint8_t difference;
  };
  void Apply(const Step& step, int sign);

  int m_size = 0;
  uint8_t* m_buffer = nullptr;
  std::vector<uint8_t> m_snapshot;
  int m_position = -1;
  std::vector<Step> m_steps;
  std::vector<Pair> m_pairs;
};
