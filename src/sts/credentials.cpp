#include "sts/credentials.h"

namespace sts {

bool Credentials::ExpiresSoon() const {
  // Compared without subtracting, so that saturated far-future or far-past
  // expiries cannot overflow.
  return Expiration < std::chrono::system_clock::now() + std::chrono::minutes(5);
}

}  // namespace sts
