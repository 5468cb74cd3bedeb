#include "model/fingerprint.h"

#include "model/anode.h"

Fingerprint fingerprintOf(const ANode &node) {
  Fingerprint fingerprint = 0;
  for (int32_t i = 0; i < node.itemCount; ++i) fingerprint ^= itemBinCode(i, node.binOf(i));
  return fingerprint;
}
