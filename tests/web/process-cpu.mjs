// The CPU time of a process and of all the processes below it, from /proc:
// a browser's cost is that of its whole tree (the renderers, the GPU and
// audio processes).
import fs from 'node:fs';

const USER_HZ = 100;  // /proc's clock ticks a second on Linux

// User and system time in seconds, `pid` and its descendants together.
export function cpuSeconds(pid) {
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry))
      continue;
    try {
      const text = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
      // Its own user and system time, and that of its children that have
      // ended and been waited for (a closed page's renderer), which would
      // otherwise drop out of the sum and make it go down.
      const [utime, stime, cutime, cstime] = fields.slice(11, 15).map(Number);
      stats.set(Number(entry), { ppid: Number(fields[1]), cpu: utime + stime + cutime + cstime });
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  const below = (p) => {
    total += stats.get(p)?.cpu ?? 0;
    for (const [child, s] of stats)
      if (s.ppid === p)
        below(child);
  };
  below(pid);
  return total / USER_HZ;
}
