"""The report-generation service KymRptWS on loopback for the tests (Debian's
python3-spyne): echo and genReport in the given namespace. Every call is
written to the folder as NNN.json (operation and parameters in order). What
genReport answers is read from FOLDER/mode, a list of answers separated by
"," for the calls in turn (the last one for all later calls): "pdf" (a
small PDF), "fault" (a SOAP Fault with an "Exception" detail), "late" (the
PDF after 3 seconds), "text" (bytes that are no PDF). Prints "PORT <n>" when it
listens; stops when its standard input closes.

  soap_service.py FOLDER NAMESPACE
"""

import json
import os
import socket
import sys
import threading
import time
import socketserver
from wsgiref.simple_server import WSGIRequestHandler, WSGIServer, make_server

from spyne import Application, ByteArray, ComplexModel, Fault, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication

FOLDER = sys.argv[1]
NAMESPACE = sys.argv[2]
def one_page_pdf():
    """A valid one-page PDF, its cross-reference table computed."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


PDF = one_page_pdf()


def record(operation, **parameters):
    count = len([n for n in os.listdir(FOLDER) if n.endswith(".json")]) + 1
    with open(os.path.join(FOLDER, "%03d.json" % count), "w", encoding="utf-8") as out:
        json.dump({"operation": operation, "parameters": list(parameters.items())}, out, ensure_ascii=False)


CALLS = [0]


def mode():
    try:
        with open(os.path.join(FOLDER, "mode"), encoding="utf-8") as f:
            answers = [a.strip() for a in f.read().split(",") if a.strip()] or ["pdf"]
    except OSError:
        answers = ["pdf"]
    CALLS[0] += 1
    return answers[min(CALLS[0], len(answers)) - 1]


class Exception_(ComplexModel):
    __namespace__ = NAMESPACE
    __type_name__ = "Exception"
    message = Unicode


class KymRptWS(ServiceBase):  # spyne names the WSDL service after the class, its port after the application
    @rpc(Unicode, _returns=Unicode)
    def echo(ctx, message):
        record("echo", message=message)
        return message

    @rpc(Unicode, Unicode, Unicode, Unicode, Unicode, Unicode, Unicode, Unicode, _returns=ByteArray)
    def genReport(ctx, reportName, reportFilename, reportFilter, sfOrg, dan, uporabnik, uporabnikIme, computer):
        record("genReport", reportName=reportName, reportFilename=reportFilename, reportFilter=reportFilter, sfOrg=sfOrg, dan=dan,
               uporabnik=uporabnik, uporabnikIme=uporabnikIme, computer=computer)
        answer = mode()
        if answer == "fault":
            raise Fault(faultcode="Server", faultstring="Poročila ni mogoče pripraviti",
                        detail={"Exception": {"message": "Datoteka %s ne obstaja" % reportFilename}})
        if answer == "late":
            time.sleep(3)
        if answer == "text":
            return [b"<html>Napaka</html>"]
        return [PDF]


class ThreadingServer(socketserver.ThreadingMixIn, WSGIServer):
    daemon_threads = True  # a late answer does not hold the next call


class Quiet(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    application = Application([KymRptWS], tns=NAMESPACE, name="KymRptWSPort", in_protocol=Soap11(), out_protocol=Soap11())
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    service = WsgiApplication(application)

    def routed(environ, start_response):
        # "/preusmeri" sends the caller to the same service on another host.
        if environ.get("PATH_INFO", "").startswith("/preusmeri"):
            start_response("307 Temporary Redirect", [("Location", "http://localhost:%d/" % port), ("Content-Length", "0")])
            return [b""]
        return service(environ, start_response)

    server = make_server("127.0.0.1", port, routed, server_class=ThreadingServer, handler_class=Quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
