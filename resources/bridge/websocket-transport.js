// The page server's transport: a WebSocket to the bridge path (which carries the server's
// token), texts posted before it opens sent once it does, and the server's [eventId, json]
// messages delivered to the page's backend. The native side calls this with the path.
(function (bridgePath) {
  const socket = new WebSocket('ws://' + location.host + bridgePath);
  const queue = [];
  socket.addEventListener('open', () => { for (const m of queue) socket.send(m); queue.length = 0; });
  socket.addEventListener('message', (e) => {
    const [id, json] = JSON.parse(e.data);
    window.__JUCE__.backend.emitByBackend(id, json);
  });
  Object.defineProperty(window, '__tessavineBridgeSend', { value: (text) => {
    if (socket.readyState === 1) socket.send(text); else if (socket.readyState === 0) queue.push(text);
  } });
})
