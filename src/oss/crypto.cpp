/*
 * Wraps OpenSSL for base64, HMAC-SHA1, MD5 and lower-case hex; every result is raw bytes or text
 * in a std::string.
 */
#include "oss/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace oss {

std::string Base64Encode(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Four characters for each started group of three bytes: 5 bytes give 8 characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

base::Result<std::string> Base64Decode(std::string_view text) {
  // EVP_DecodeBlock takes only whole groups of four characters; the empty text returns before it
  // is called.
  if (text.size() % 4 != 0) return base::Error("oss: invalid base64 text");
  if (text.empty()) return std::string();
  // Three bytes per group of four, before the padding is taken off.
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return base::Error("oss: invalid base64 text");
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t len = static_cast<std::size_t>(n);
  // Each trailing '=' takes one byte off: a four-character text ending in "==" decodes to 3 bytes,
  // then 1.
  if (text.back() == '=') --len;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

std::string HmacSha1(std::string_view key, std::string_view message) {
  // EVP_MAX_MD_SIZE fits any digest; len receives the real size, 20 bytes for SHA-1 and 16 for
  // MD5.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &len);
  return std::string(reinterpret_cast<const char*>(digest), len);
}

std::string Md5(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), len);
}

std::string HexLower(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first: the byte 0xAB becomes "ab".
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace oss
