// Answers of the block framings and cached images as read from outside.
#include <cstring>
#include <memory>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/DeviceImage.h"
#include "devicelink/protocol/Pro2Frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is cut to the image size or padded with zeros, so every fixed offset below reads a
  // defined byte even for a 10-byte input.
  uint8_t buf[kDeviceImageSize] = {};
  std::memcpy(buf, data, size < sizeof(buf) ? size : sizeof(buf));
  uint8_t req[6];
  // The frame comes first because the read check takes the request beside the answer; bytes 0x12,
  // 0x34 give 0x1234.
  BuildType4Frame(uint16_t(buf[0] << 8 | buf[1]), nullptr, req);
  (void)CheckType4ReadAnswer(req, buf);
  (void)CheckType4WriteAnswer(buf, buf + 265, buf[2]);
  (void)CheckBlockWithSum8(buf);
  (void)CheckWakeup(buf[3] % 8, buf[4], buf[5] & 1, buf[6]);
  (void)CheckPre2Answer(buf, buf[4], buf[5]);
  (void)CheckPrs2Answer(buf, buf[4], buf[5]);
  Z4_DEV_ADDR addr;
  std::memcpy(&addr, buf + 7, sizeof(addr));
  (void)BlockCommandCode(addr, buf[20]);
  (void)OrbitClockOffset(buf, buf[21], buf[22]);
  AdjustType7IdentBlock(buf + 300);
  auto live = std::make_unique<CDeviceImage>();
  // The cached image is taken only after it validates against the fresh image's bytes; the block
  // calls below run on whichever image results.
  if (IsCacheValid(buf, live->Bytes())) live->TakeCachedImage(buf);
  uint8_t out[256];
  (void)live->StoreBlock(buf + 512, buf[23], buf[24] % 8);
  (void)live->GetImageBlock(out, buf[25], buf[26] % 8, buf[27] & 1, 0);
  (void)PartDiffers(buf + 1000, buf + 1256);
  return 0;
}
