// Evaluates an expression in the first page of a Chromium started with --remote-debugging-port
// and prints its JSON value. Run with: node --experimental-websocket cdp_eval.mjs <port> <expr>
const [port, expression] = process.argv.slice(2);
const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
const page = targets.find((t) => t.type === 'page');
if (!page) {
  console.log('null');
  process.exit(0);
}
const socket = new WebSocket(page.webSocketDebuggerUrl);
socket.onopen = () => {
  socket.send(JSON.stringify({
    id: 1, method: 'Runtime.evaluate',
    params: { expression, returnByValue: true, awaitPromise: true },
  }));
};
socket.onmessage = (event) => {
  const message = JSON.parse(event.data);
  if (message.id === 1) {
    console.log(JSON.stringify(message.result?.result?.value ?? null));
    socket.close();
    process.exit(0);
  }
};
setTimeout(() => { console.log('null'); process.exit(0); }, 5000);
