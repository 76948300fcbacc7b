#!/usr/bin/env python3
"""A Robot Framework remote-library client: calls the server on the given
port with Python's own XML-RPC client and raw HTTP, and prints one line per
check, 'ok <name>' or 'bad <name>: <what>'."""
import http.client
import socket
import sys
import xmlrpc.client

socket.setdefaulttimeout(60)
port = int(sys.argv[1])
proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d" % port)
failures = 0


def check(name, got, want):
    global failures
    if got == want:
        print("ok", name)
    else:
        failures += 1
        print("bad %s: got %r, want %r" % (name, got, want))


def fault(name, call, code, message):
    try:
        result = call()
        check(name, ("no fault", result), (code, message))
    except xmlrpc.client.Fault as f:
        text = f.faultString if not message.endswith("*") else f.faultString[: len(message) - 1] + "*"
        check(name, (f.faultCode, text), (code, message))


check("names", proxy.get_keyword_names(), ["Add", "Get Version", "Is Active", "Name Of", "Stop Remote Server"])
check("active", proxy.run_keyword("Is Active", []), {"status": "PASS", "return": True})
check("arguments none", proxy.get_keyword_arguments("Is Active"), [])
check("arguments two", proxy.get_keyword_arguments("Add"), ["arg1", "arg2"])
check("documentation", proxy.get_keyword_documentation("Add"), "Arguments: int int\n\nAdds two numbers")
check("documentation none", proxy.get_keyword_documentation("Is Active"),
      "Arguments: \n\nCheck if Tessaro is active")
check("version", proxy.run_keyword("Get Version", []), {"status": "PASS", "return": "Tessaro 6.6.0"})
check("no application", proxy.run_keyword("Stop Remote Server", []),
      {"status": "FAIL", "error": "No Application", "return": ""})
check("intro", proxy.get_keyword_documentation("__intro__"),
      "This is the documentation for the keywords for ``Tessaro 6.6.0``")
check("init", "8270" in proxy.get_keyword_documentation("__init__"), True)
check("sum", proxy.run_keyword("Add", [2, 40]), {"status": "PASS", "return": 42})
check("not an int", proxy.run_keyword("Add", ["x", 2]),
      {"status": "FAIL", "error": "Parameter conversion error: not an int at idx=0", "return": ""})
check("missing int", proxy.run_keyword("Add", [1]),
      {"status": "FAIL", "error": "Parameter conversion error: not an int at idx=1", "return": ""})
fault("text expected", lambda: proxy.run_keyword("Name Of", [3]), -32401, "Not String, type=2")
fault("case matters", lambda: proxy.run_keyword("is active", []), -32601, "Unknown method name: is active")
fault("no array", lambda: proxy.run_keyword("Is Active"), -32602,
      "Invalid argument type. Parameters are not an array!")
fault("name not text", lambda: proxy.get_keyword_documentation(5), -32602,
      "Invalid argument type. Keyword name must be a string: *")
fault("name not text arguments", lambda: proxy.get_keyword_arguments(5), -32602,
      "Invalid argument type. Keyword name must a string: *")
fault("unknown documentation", lambda: proxy.get_keyword_documentation("Nope"), -32601, "Unknown keyword name: Nope")
check("help", proxy.system.methodHelp("run_keyword"), "Run a keyword")
multi = xmlrpc.client.MultiCall(proxy)
multi.get_keyword_names()
multi.run_keyword("Is Active", [])
check("multicall", list(multi()),
      [["Add", "Get Version", "Is Active", "Name Of", "Stop Remote Server"], {"status": "PASS", "return": True}])


def raw(body, headers):
    connection = http.client.HTTPConnection("127.0.0.1", port)
    connection.request("POST", "/RPC2", body=body, headers=headers)
    response = connection.getresponse()
    data = response.read()
    connection.close()
    return response.status, data


status, data = raw(b"<methodCall><methodName>", {"Content-Type": "text/xml"})
check("malformed", (status, b"<name>faultCode</name><value><int>-32700</int>" in data), (200, True))
status, _ = raw(b"", {"Content-Length": "999999999"})
check("too large", status, 413)
# A peer that sends nothing more after its head leaves the server serving others.
idle = socket.create_connection(("127.0.0.1", port))
idle.sendall(b"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n")
check("still serving", proxy.run_keyword("Is Active", []), {"status": "PASS", "return": True})
idle.close()
sys.exit(1 if failures else 0)
