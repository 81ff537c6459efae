// While the player composes text with an input method, the page tells where the caret of the
// field stands, and where a press on the page was, in page pixels: for tests that compare the
// caret's place with the candidate list's.
(function () {
  var canvas = document.createElement("canvas");
  function tell(values) {
    fetch("/caret?" + Object.keys(values).map(function (k) {
      return k + "=" + encodeURIComponent(values[k]);
    }).join("&"), { cache: "no-store" });
  }
  function report(field) {
    if (!field || typeof field.selectionEnd !== "number") { return; }
    var style = getComputedStyle(field), rect = field.getBoundingClientRect();
    var context = canvas.getContext("2d");
    context.font = style.font;
    var start = rect.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft) -
      field.scrollLeft;
    var x = start + context.measureText(field.value.slice(0, field.selectionEnd)).width;
    tell({ field: field.id, start: Math.round(start), x: Math.round(x), top: Math.round(rect.top),
           bottom: Math.round(rect.bottom) });
  }
  document.addEventListener("compositionupdate", function (e) {
    setTimeout(function () { report(e.target); }, 0);
  });
  document.addEventListener("mousedown", function (e) {
    tell({ press: 1, x: e.clientX, y: e.clientY });
  }, true);
})();
