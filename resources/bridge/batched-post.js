// The embedded view's post function. Texts the page posts in one turn of its event loop (the
// waveform views' two calls on every event, say) leave together: through the web extension's
// page channel when it is there, else to the view process as one message. The queue hangs on
// the function itself, which is private to the bootstrap script.
(function post(text) {
  const queue = post.queue || (post.queue = []);
  if (queue.push(text) === 1)
    queueMicrotask(() => {
      const texts = queue.splice(0);
      if (typeof window.__tessavinePageChannel === 'function') window.__tessavinePageChannel(texts);
      else window.webkit.messageHandlers.__juce__.postMessage(texts);
    });
})
