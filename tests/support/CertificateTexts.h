#pragma once

/// What the window and quorell-cli say of a chosen certificate, written out
/// here rather than taken from the code, so that a changed text is caught.
namespace cryptotest {

inline constexpr char kChoose[] = "Choose a valid certificate to encrypt the password.";
inline constexpr char kExpired[] = "Warning: this certificate has expired.";
inline constexpr char kNotYetValid[] = "Warning: this certificate is not valid yet.";
inline constexpr char kNoEncipherment[] =
    "Warning: this certificate's key usage does not allow key encipherment.";
inline constexpr char kShorterThan2048[] =
    "Warning: this certificate's RSA key is shorter than 2048 bits.";

}  // namespace cryptotest
