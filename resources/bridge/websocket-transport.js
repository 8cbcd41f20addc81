// The page server's transport: a WebSocket to the bridge path (which carries the server's
// token), texts posted before it opens sent once it does, and the server's messages (the event
// id as a JSON string, a line break, then the payload's JSON text) delivered to the page's
// backend. The native side calls this with the path.
(function (bridgePath) {
  const socket = new WebSocket('ws://' + location.host + bridgePath);
  const queue = [];
  socket.addEventListener('open', () => { for (const m of queue) socket.send(m); queue.length = 0; });
  socket.addEventListener('message', (e) => {
    const lineEnd = e.data.indexOf('\n');
    window.__JUCE__.backend.emitByBackend(JSON.parse(e.data.slice(0, lineEnd)), e.data.slice(lineEnd + 1));
  });
  Object.defineProperty(window, '__tessavineBridgeSend', { value: (text) => {
    if (socket.readyState === 1) socket.send(text); else if (socket.readyState === 0) queue.push(text);
  } });
})
