#pragma once

#include <QString>

// Hands a message to the user's mail program, which opens its compose
// window with the subject, body, attachment and recipient filled in (the
// desktop's xdg-email). 0: accepted; -1: no mail interface; 1: no mail
// program to send with; another value: the mail program's failure. Every
// result but 0 is also shown in an error box.
int SendMapiMail(const QString& subject, const QString& body, const QString& fileName, const QString& senderName,
                 const QString& senderAddress, const QString& recipientName, const QString& recipientAddress);
