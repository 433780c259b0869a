/*
 * Builds a machine tag and a computer name from the sources it is handed. The system sources
 * supply only paths, the uid, the host name callback and the identifier; no file is opened until
 * the read. The read takes the first file that parses, turns it into an HMAC keyed with its bytes,
 * and hashes that hex together with the uid. The name takes a separate path, so either field can
 * be absent while the other is set.
 */
#include "desktop/sync_worker/machine_identity.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <fstream>

#include "core/crypto/sha256.h"
#include "core/text/unicode.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

constexpr std::size_t kMachineIdBytes = 16;

// Zeroed when it goes: the raw machine id must not outlive its one use.
struct MachineId {
  std::array<std::uint8_t, kMachineIdBytes> bytes{};
  ~MachineId() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim_ascii(std::string_view s) {
  // A zero byte counts as space too. Only the ends are trimmed, so white space between digits
  // stays and fails the hex check later.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// The file's 32 hex digits as 16 bytes; false when it does not read or does not hold them.
bool read_machine_id(const std::filesystem::path& path, MachineId& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::array<char, 128> buffer{};
  in.read(buffer.data(), buffer.size());
  // A file shorter than the buffer puts the stream in a failed state, so the byte count, not the
  // stream, tells what arrived.
  const auto got = static_cast<std::size_t>(in.gcount());
  const std::string_view text = trim_ascii(std::string_view(buffer.data(), got));
  // Checking the length first keeps both indexes below in range.
  bool ok = text.size() == 2 * kMachineIdBytes;
  for (std::size_t i = 0; ok && i < kMachineIdBytes; ++i) {
    const int hi = hex_value(text[2 * i]);
    const int lo = hex_value(text[2 * i + 1]);
    ok = hi >= 0 && lo >= 0;
    // The pair "7f" gives 7 * 16 + 15 = 127. A bad digit further on leaves earlier bytes already
    // written, so the output counts only when true is returned.
    if (ok) out.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  // Bad text comes through here as well, because the loop ends through its flag instead of
  // returning.
  OPENSSL_cleanse(buffer.data(), buffer.size());
  return ok;
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

// HMAC-SHA-256 keyed with the machine id over the application identifier, as hex.
std::optional<std::string> app_specific_id(const MachineId& id, std::string_view app_identifier) {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  // SHA-256 sets the length to 32, less than the buffer holds; only those bytes are encoded,
  // giving 64 digits.
  if (HMAC(EVP_sha256(), id.bytes.data(), static_cast<int>(id.bytes.size()),
           reinterpret_cast<const unsigned char*>(app_identifier.data()), app_identifier.size(), mac.data(),
           &length) == nullptr) {
    return std::nullopt;
  }
  return lower_hex(std::span(mac.data(), length));
}

std::optional<std::string> system_host_name() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  // The call is told of one byte less than the array has, so the last zero stays and ends the
  // string even if the name was cut.
  if (gethostname(name.data(), name.size() - 1) != 0) return std::nullopt;
  return std::string(name.data());
}

}  // namespace

MachineIdentitySources machine_identity_system_sources(std::string app_identifier) {
  return MachineIdentitySources{{"/etc/machine-id", "/var/lib/dbus/machine-id"},
                                static_cast<std::uint32_t>(getuid()),
                                &system_host_name,
                                std::move(app_identifier)};
}

MachineIdentity machine_identity_read(const MachineIdentitySources& sources) {
  MachineIdentity identity;
  std::optional<std::string> installation;
  {
    // The inner block ends the raw id's life, and so cleanses it, before the tag is hashed.
    MachineId id;
    for (const auto& path : sources.machine_id_files) {
      if (read_machine_id(path, id)) {
        installation = app_specific_id(id, sources.app_identifier);
        // The first file that parses settles the matter: if its HMAC fails, no later file is
        // tried.
        break;
      }
    }
  }
  if (!installation) {
    log_warn(kLogSyncMachine, "the MachineGuid did not read, so the store is not tagged");
  } else {
    std::string input = *installation;
    input.push_back('\0');
    // Shifting fixes the byte order whatever the host's own is: uid 1000 (0x3e8) appends e8 03 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8) input.push_back(static_cast<char>((sources.uid >> shift) & 0xff));
    identity.tag = sha256_hex(input);
  }
  // Calling an empty std::function would throw, so an unset callback counts as no name.
  std::optional<std::string> name = sources.host_name ? sources.host_name() : std::nullopt;
  if (name) name = std::string(text_trim_white_space(*name));
  if (!name || name->empty()) {
    log_warn(kLogSyncMachine, "the computer's name did not read, so the device goes unnamed");
  } else {
    identity.computer_name = std::move(name);
  }
  return identity;
}

}  // namespace quillory::desktop
