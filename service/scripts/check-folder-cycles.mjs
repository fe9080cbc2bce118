// Fails when the folders of src/ import each other in a circle. ESLint's no-cycle rule sees only
// modules: feeds/a.ts -> workers/b.ts -> feeds/c.ts is no module cycle, yet feeds and workers then
// lean on each other and neither can be understood (or moved) alone. Here every folder of src/ is
// one node (a file directly in src/ is its own), tests and the test harness left out, and any group
// of folders that reach one another is printed with the imports that tie it, then the check fails.
// The graph is madge's, which resolves imports as TypeScript does (type-only ones included).

import madge from "madge";

const src = new URL("../src/", import.meta.url);
const result = await madge(src.pathname, {
  fileExtensions: ["ts"],
  tsConfig: new URL("../tsconfig.json", import.meta.url).pathname,
  excludeRegExp: [/\.test\.ts$/, /^test\//],
});
const { skipped } = result.warnings();
if (skipped.length > 0) {
  // An import madge could not follow would hide its arrow: refuse to judge an incomplete graph.
  console.error(`folder cycles: imports not resolved, so the graph is incomplete:\n  ${skipped.join("\n  ")}`);
  process.exit(1);
}

/** The node a file belongs to: its top folder, or the file itself directly in src/. */
const roomOf = (file) => (file.includes("/") ? file.slice(0, file.indexOf("/")) : file.replace(/\.ts$/, ""));

const edges = new Map(); // "a -> b" => ["a/x.ts -> b/y.ts", ...]
const next = new Map(); // a => Set(b)
for (const [file, deps] of Object.entries(result.obj())) {
  for (const dep of deps) {
    const [from, to] = [roomOf(file), roomOf(dep)];
    if (from === to) continue;
    const key = `${from} -> ${to}`;
    edges.set(key, [...(edges.get(key) ?? []), `${file} -> ${dep}`]);
    next.set(from, (next.get(from) ?? new Set()).add(to));
  }
}

// Tarjan's strongly connected components: each group of more than one folder is a cycle.
const index = new Map();
const low = new Map();
const stack = [];
const groups = [];
const visit = (room) => {
  index.set(room, index.size);
  low.set(room, index.get(room));
  stack.push(room);
  for (const to of next.get(room) ?? []) {
    if (!index.has(to)) {
      visit(to);
      low.set(room, Math.min(low.get(room), low.get(to)));
    } else if (stack.includes(to)) low.set(room, Math.min(low.get(room), index.get(to)));
  }
  if (low.get(room) !== index.get(room)) return;
  const group = [];
  let member;
  do {
    member = stack.pop();
    group.push(member);
  } while (member !== room);
  if (group.length > 1) groups.push(group.sort());
};
for (const room of next.keys()) if (!index.has(room)) visit(room);

if (groups.length === 0) {
  console.log(`folder cycles: none among ${new Set([...next.keys(), ...[...next.values()].flatMap((s) => [...s])]).size} folders`);
} else {
  for (const group of groups) {
    console.error(`folders importing each other in a circle: ${group.join(", ")}`);
    for (const [key, imports] of edges) {
      const [from, to] = key.split(" -> ");
      if (group.includes(from) && group.includes(to)) console.error(`  ${key}: ${imports.join("; ")}`);
    }
  }
  console.error("Move the code to the folder it belongs to, or let the lower folder declare an interface the upper one fills.");
  process.exit(1);
}
