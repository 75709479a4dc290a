#!/usr/bin/python3
"""Runs each GoogleTest program of a build as one process, with the cases CTest runs of it one by one, first
in their own order and then shuffled with each of the given seeds: a case that relies on the state another
case left in the process, or on running before or after it, fails here while CTest passes it.

Usage: whole_binaries.py [-j N] [--seeds 1,2,3] [-L REGEX] [-LE REGEX] [-R REGEX] [--timeout S] BUILD_DIR

The programs and their cases, environment, working folder and labels are taken from CTest
(ctest --show-only=json-v1), so display tests run under xvfb-run as CTest runs them. The environment of
the caller (the sanitizer options) is passed on. Each run's output goes to BUILD_DIR/whole-binaries/; the
failed cases are listed, and the exit code is 1 when any run failed.
"""
import argparse
import json
import mmap
import os
import re
import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor, as_completed

FILTER = '--gtest_filter='
DISABLED = '--gtest_also_run_disabled_tests'


def is_gtest_program(path):
    """A GoogleTest program carries the names of its flags."""
    try:
        with open(path, 'rb') as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
            return m.find(b'gtest_random_seed') >= 0
    except (OSError, ValueError):
        return False


def program_of(command, build):
    """The first argument that is a program of the build (after a wrapper such as xvfb-run)."""
    for arg in command:
        if arg.startswith(build) and os.path.isfile(arg) and os.access(arg, os.X_OK):
            return arg
    return None


def properties(test):
    return {p['name']: p['value'] for p in test.get('properties', [])}


def groups_of(build, args):
    """One group per program, wrapper, arguments, environment and folder: the patterns of its cases."""
    out = subprocess.run(['ctest', '--show-only=json-v1'], cwd=build, capture_output=True, text=True,
                         check=True).stdout
    groups = {}
    gtest = {}
    for test in json.loads(out)['tests']:
        command = test.get('command')
        if not command:
            continue
        props = properties(test)
        labels = props.get('LABELS', [])
        if args.label and not any(re.search(args.label, l) for l in labels):
            continue
        if args.label_exclude and any(re.search(args.label_exclude, l) for l in labels):
            continue
        program = program_of(command, build)
        if program is None:
            continue
        if program not in gtest:
            gtest[program] = is_gtest_program(program)
        if not gtest[program] or (args.regex and not re.search(args.regex, os.path.basename(program))):
            continue
        rest = [a for a in command if not a.startswith(FILTER) and a != DISABLED]
        patterns = [a[len(FILTER):] for a in command if a.startswith(FILTER)]
        key = (tuple(rest), tuple(props.get('ENVIRONMENT', [])), props.get('WORKING_DIRECTORY', build))
        group = groups.setdefault(key, {'patterns': [], 'whole': False, 'labels': set()})
        group['labels'].update(labels)
        if patterns:
            group['patterns'].extend(patterns)
        else:
            group['whole'] = True
    return groups


def run(name, key, group, seed, logs, timeout):
    """One run of a group: its name, whether it passed, the failed cases, seconds taken."""
    rest, env_list, folder = key
    command = list(rest)
    if not group['whole']:
        command.append(FILTER + ':'.join(group['patterns']))
    if seed is not None:
        command += ['--gtest_shuffle', '--gtest_random_seed=%d' % seed]
    env = dict(os.environ)
    for item in env_list:
        variable, _, value = item.partition('=')
        env[variable] = value
    log = os.path.join(logs, '%s-%s.log' % (name, 'ordered' if seed is None else 'seed%d' % seed))
    start = time.monotonic()
    with open(log, 'w') as f:
        # A session of its own: a run that overstays is ended with every process it started.
        process = subprocess.Popen(command, cwd=folder, env=env, stdout=f, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            code = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            code = 'timeout'
    seconds = time.monotonic() - start
    failed = []
    with open(log, errors='replace') as f:
        for line in f:
            m = re.match(r'\[  FAILED  \] ([^\s,]+\.[^\s,]+)', line)
            if m and m.group(1) not in failed:
                failed.append(m.group(1))
    return name, seed, code == 0, code, failed, seconds, log


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build')
    parser.add_argument('-j', type=int, default=4, help='runs at the same time (4)')
    parser.add_argument('--seeds', default='1,2,3', help='shuffle seeds, comma-separated; empty for none')
    parser.add_argument('-L', dest='label', help='only tests with a label matching this')
    parser.add_argument('-LE', dest='label_exclude', help='no tests with a label matching this')
    parser.add_argument('-R', dest='regex', help='only programs whose name matches this')
    parser.add_argument('--timeout', type=float, default=1800, help='seconds for one run (1800)')
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    groups = groups_of(build, args)
    logs = os.path.join(build, 'whole-binaries')
    os.makedirs(logs, exist_ok=True)
    seeds = [None] + [int(s) for s in args.seeds.split(',') if s.strip()]
    # A program that CTest runs in more than one way (another environment or wrapper) is named by its number.
    names, seen = {}, {}
    for key in sorted(groups):
        base = os.path.basename(program_of(key[0], build))
        seen[base] = seen.get(base, 0) + 1
        names[key] = base if seen[base] == 1 else '%s.%d' % (base, seen[base])
    print('%d programs, %d runs' % (len(groups), len(groups) * len(seeds)), flush=True)
    bad = 0
    start = time.monotonic()

    # The runs of one program follow one another: its tests may write files of fixed names.
    def runs_of(key):
        return [run(names[key], key, groups[key], seed, logs, args.timeout) for seed in seeds]

    with ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        # Display tests and programs of many cases take longest: they start first.
        order = sorted(groups, key=lambda k: ('display' not in groups[k]['labels'], -len(groups[k]['patterns'])))
        for done in as_completed([pool.submit(runs_of, key) for key in order]):
            for name, seed, ok, code, failed, seconds, log in done.result():
                how = 'in order' if seed is None else 'shuffled, seed %d' % seed
                if ok:
                    print('ok    %s (%s) %.1fs' % (name, how, seconds), flush=True)
                    continue
                bad += 1
                print('FAIL  %s (%s) exit %s %.1fs: %s' % (name, how, code, seconds,
                                                          ' '.join(failed) or 'see ' + log), flush=True)
    print('%d of %d runs failed, %.0fs' % (bad, len(groups) * len(seeds), time.monotonic() - start))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
