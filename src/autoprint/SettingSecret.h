#pragma once

#include <QString>

// A setting that holds a secret (the SMTP password) is stored encrypted:
// AES-256-GCM under a key kept in a file of the program folder that only its
// owner may read, made at the first save. The stored form is "ENC1:" and the
// base64 of nonce, cipher text and tag; a value without that mark was stored
// in the clear by an older installation and is read as it is.
namespace SettingSecret {

// The stored form of a clear text (empty stays empty). Makes the key file
// when there is none. Throws EKymError when the key cannot be made or read.
QString seal(const QString& clearText, const QString& programFolder);
// The clear text of a stored value. Throws EKymError when an encrypted value
// cannot be opened (no key, another key, a changed value).
QString open(const QString& stored, const QString& programFolder);
bool isSealed(const QString& stored);
// The key file's path in the program folder.
QString keyFile(const QString& programFolder);

}  // namespace SettingSecret
