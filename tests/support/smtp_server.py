"""An SMTP server on loopback for the mail tests (Debian's python3-aiosmtpd).

Every message it accepts is read with Python's e-mail parser and written to
the folder as NNN.json: the envelope, the session (EHLO name, TLS, log-in),
the decoded headers and every leaf part with its type, character set, file
name and bytes (base64). It prints "PORT <n>" when it listens and stops when
its standard input closes.

  smtp_server.py FOLDER [--user NAME --password WORD] [--tls CERT KEY]
                        [--refuse ADDRESS ...] [--hold SECONDS]
"""

import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Keeper:
    def __init__(self, folder, refused, hold):
        self.folder = folder
        self.refused = {a.lower() for a in refused}
        self.hold = hold
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return "550 5.1.1 <%s>: mailbox unavailable" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        for part in message.walk():
            if part.is_multipart():
                continue
            parts.append({
                "type": part.get_content_type(),
                "charset": part.get_content_charset(),
                "filename": part.get_filename(),
                "bytes": base64.b64encode(part.get_payload(decode=True) or b"").decode(),
            })
        data = session.auth_data
        login = data.login if isinstance(data, LoginPassword) else None
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "helo": session.host_name,
            "tls": session.ssl is not None,
            "login": login.decode() if isinstance(login, bytes) else login,
            "headers": {name: str(message[name]) for name in ("From", "To", "Cc", "Reply-To", "Subject", "X-Mailer", "Date", "Message-ID")
                        if message[name] is not None},
            "content_type": message.get_content_type(),
            "parts": parts,
        }
        self.count += 1
        path = os.path.join(self.folder, "%03d.json" % self.count)
        with open(path + ".part", "w", encoding="utf-8") as out:
            json.dump(record, out, ensure_ascii=False)
        os.replace(path + ".part", path)
        if self.hold:  # kept, then the answer held back: a mail on its way
            await asyncio.sleep(self.hold)
        return "250 Message accepted"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--hold", type=float, default=0)
    args = parser.parse_args()

    options = {}
    if args.user is not None:
        def authenticate(server, session, envelope, mechanism, data):
            good = isinstance(data, LoginPassword) and data.login.decode() == args.user and data.password.decode() == args.password
            return AuthResult(success=good, handled=False, auth_data=data)
        options.update(authenticator=authenticate, auth_required=True, auth_require_tls=False)
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])
        options.update(tls_context=context, require_starttls=False)

    port = free_port()
    controller = Controller(Keeper(args.folder, args.refuse, args.hold), hostname="127.0.0.1", port=port, **options)
    controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()  # until the test closes it
    controller.stop()


if __name__ == "__main__":
    main()
