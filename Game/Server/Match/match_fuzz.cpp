// libFuzzer target: a running match driven by arbitrary client messages (match_fuzz_driver.h).
#include <cstddef>
#include <cstdint>

#include "Game/Server/Match/match_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lkvs::fuzzing::MatchDrive drive;
    drive.run({data, size});
    return 0;
}
