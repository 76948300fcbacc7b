# A test tool's calls to the running program's automation server, read as a
# JSON list from argv[1]: [method, parameters...] calls one of the protocol's
# methods; ["until", value, keyword, arguments] runs the keyword until it
# returns that value (at most 2000 times, 5 ms apart). Prints the answers as
# a JSON list; a fault is {"fault": code, "message": text}.
import json, socket, sys, time, xmlrpc.client

socket.setdefaulttimeout(60)
proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:8270")
answers = []
with open(sys.argv[1]) as f:
    calls = json.load(f)
for method, *parameters in calls:
    try:
        if method == "until":
            value, keyword, arguments = parameters
            for _ in range(2000):
                answer = proxy.run_keyword(keyword, arguments)
                if answer.get("return") == value:
                    break
                time.sleep(0.005)
            answers.append(answer)
        else:
            answers.append(getattr(proxy, method)(*parameters))
    except xmlrpc.client.Fault as fault:
        answers.append({"fault": fault.faultCode, "message": fault.faultString})
json.dump(answers, sys.stdout)
