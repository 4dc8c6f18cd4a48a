/*
 * Turns a clear setting into its stored text and back, using OpenSSL's AES-256-GCM. Sealing may
 * make the key file, while opening only reads it, because a newly made key could not open an older
 * value. Both sides share the layout nonce, cipher text, tag, so a change to the order or the
 * sizes must be made in both and would make values already stored unreadable. Each failure is
 * thrown as EKymError, and the context is freed by its smart pointer on the way out.
 */
#include "SettingSecret.h"

#include "platform/Errors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

const QString kMark = QStringLiteral("ENC1:");
// The nonce size is GCM's default in OpenSSL, which is why neither side sets an IV length; another
// size would need that extra call in both.
constexpr int kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        throw EKymError(QStringLiteral("Šifriranja gesla ni mogoče pripraviti."));
    return context;
}

QByteArray readKey(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw EKymError(QStringLiteral("Ključa za gesla (%1) ni mogoče prebrati: %2")
                            .arg(QDir::toNativeSeparators(file), in.errorString()));
    // The trim drops the line feed written after the base64. The size check refuses a damaged or
    // foreign file here, before OpenSSL would read 32 bytes from a shorter buffer.
    const QByteArray key = QByteArray::fromBase64(in.readAll().trimmed());
    if (key.size() != kKeyBytes)
        throw EKymError(QStringLiteral("Ključ za gesla (%1) ni veljaven.").arg(QDir::toNativeSeparators(file)));
    return key;
}

// The key of this installation, made (readable by its owner only) when missing.
QByteArray keyForSealing(const QString& file) {
    if (QFile::exists(file))
        return readKey(file);
    QByteArray key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
        throw EKymError(QStringLiteral("Ključa za gesla ni mogoče narediti."));
    // The conditions run left to right: the permissions are narrowed before any key byte is
    // written, and only commit puts the file under its final name, so a failed write leaves no
    // half key behind.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        out.write(key.toBase64() + '\n') < 0 || !out.commit())
        throw EKymError(QStringLiteral("Ključa za gesla (%1) ni mogoče zapisati: %2")
                            .arg(QDir::toNativeSeparators(file), out.errorString()));
    return key;
}

}  // namespace

namespace SettingSecret {

QString keyFile(const QString& programFolder) { return QDir(programFolder).filePath(QStringLiteral("AutoPrint.key")); }

bool isSealed(const QString& stored) { return stored.startsWith(kMark); }

QString seal(const QString& clearText, const QString& programFolder) {
    // An empty setting returns before the key is asked for, so saving it neither makes a key file
    // nor fails for want of one.
    if (clearText.isEmpty())
        return {};
    const QByteArray key = keyForSealing(keyFile(programFolder));
    const QByteArray plain = clearText.toUtf8();
    // GCM must not see the same nonce twice under one key, hence a new random one for each call;
    // the same clear text therefore gives a different stored form each time.
    QByteArray nonce(kNonceBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes) != 1)
        throw EKymError(QStringLiteral("Gesla ni mogoče šifrirati."));
    // GCM's cipher text is as long as the plain text, and the tag goes right behind it. A password
    // of 8 bytes gives 8 + 16 = 24 bytes, 36 with the nonce, and so 48 base64 characters after the
    // mark.
    QByteArray cipher(plain.size() + kTagBytes, '\0');
    int written = 0, last = 0;
    const CipherContext context = newContext();
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_EncryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + written, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + written + last) != 1)
        throw EKymError(QStringLiteral("Gesla ni mogoče šifrirati."));
    cipher.resize(written + last + kTagBytes);
    return kMark + QString::fromLatin1(QByteArray(nonce + cipher).toBase64());
}

QString open(const QString& stored, const QString& programFolder) {
    if (!isSealed(stored))
        return stored;  // kept in the clear by an older installation
    const QString unreadable = QStringLiteral("Shranjenega gesla ni mogoče odpreti s ključem %1.")
                                   .arg(QDir::toNativeSeparators(keyFile(programFolder)));
    const QByteArray key = readKey(keyFile(programFolder));
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(kMark.size()).toLatin1());
    // At least 12 + 16 = 28 bytes are needed; without this check the length of the middle piece
    // below could become negative.
    if (sealed.size() < kNonceBytes + kTagBytes)
        throw EKymError(unreadable);
    const QByteArray nonce = sealed.left(kNonceBytes);
    const QByteArray cipher = sealed.mid(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
    QByteArray tag = sealed.right(kTagBytes);
    QByteArray plain(cipher.size(), '\0');
    int written = 0, last = 0;
    const CipherContext context = newContext();
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The tag has to be set before the final call, which compares it. DecryptUpdate already fills
    // `plain`, but that text must not be used until the final call succeeds; a wrong key or a
    // changed byte ends in the throw.
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_DecryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(cipher.constData()),
                          int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1)
        throw EKymError(unreadable);
    plain.resize(written + last);
    return QString::fromUtf8(plain);
}

}  // namespace SettingSecret
