// The fleet page's tables: a click on a column heading sorts by it (again:
// the other way), and the filter box keeps the rows whose computer or folder
// holds its text (of the rows the page holds: a note says so when some are
// left out). Without this script the page reads the same, worst first.
(function () {
  "use strict";
  var tables = Array.prototype.slice.call(document.querySelectorAll("table.sortable"));
  var box = document.getElementById("filter");
  // Says, while the box holds a text, that rows left out of the page are not searched.
  var note = document.getElementById("filternote");

  // A cell's sort key: its number (data-v) where it has one, else its text.
  function key(cell) {
    var v = cell.getAttribute("data-v");
    return v === null ? cell.textContent.toLowerCase() : parseFloat(v);
  }

  function compare(a, b) {
    if (typeof a === "number" && typeof b === "number") return a - b;
    return String(a) < String(b) ? -1 : String(a) > String(b) ? 1 : 0;
  }

  function sortBy(table, column) {
    var heads = table.tHead.rows[0].cells;
    var up = heads[column].getAttribute("aria-sort") !== "ascending";
    for (var i = 0; i < heads.length; i++) heads[i].removeAttribute("aria-sort");
    heads[column].setAttribute("aria-sort", up ? "ascending" : "descending");
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (x, y) {
      var c = compare(key(x.cells[column]), key(y.cells[column]));
      return up ? c : -c;
    });
    rows.forEach(function (row) { body.appendChild(row); });
  }

  function applyFilter() {
    var text = box.value.trim().toLowerCase();
    tables.forEach(function (table) {
      Array.prototype.forEach.call(table.tBodies[0].rows, function (row) {
        var keys = row.querySelectorAll("td.k");
        var show = text === "" || keys.length === 0;
        for (var i = 0; i < keys.length && !show; i++)
          show = keys[i].textContent.toLowerCase().indexOf(text) >= 0;
        row.hidden = !show;
      });
    });
    if (note) note.hidden = text === "";
  }

  tables.forEach(function (table) {
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th, column) {
      th.tabIndex = 0;
      th.title = "Sort by this column";
      th.addEventListener("click", function () { sortBy(table, column); });
      th.addEventListener("keydown", function (e) {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          sortBy(table, column);
        }
      });
    });
  });
  if (box) {
    box.hidden = false;
    box.addEventListener("input", applyFilter);
  }
})();
