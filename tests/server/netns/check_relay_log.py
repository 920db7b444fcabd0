#!/usr/bin/env python3
"""Checks the times in the log of udp_relay.py after the relay test: the
resend of a lost request, the acknowledgement of a doubled one, a frame
ahead kept until the gap is filled, ten sends before a request is given up,
a connect resent across its answer, and TCP winning where it reaches. Frames are read by the protocol's field
layout: byte 0 sequence (0xFF none), byte 1 acknowledgement, byte 2 request
bit and slot, byte 3 type.

  check_relay_log.py RELAY_LOG
"""
import json
import sys

ACK, CONNECT, DISCONNECT = 0x03, 0x01, 0x02
failures = []


def check(ok, text):
    print(('ok   ' if ok else 'FAIL ') + text)
    if not ok:
        failures.append(text)


def frames(lines, phase=None):
    for n, l in enumerate(lines):
        if 'hex' in l and (phase is None or l['phase'] == phase):
            yield n, l, bytes.fromhex(l['hex'])


def key(d):
    return d[0:1] + d[2:-1]


def is_answer_to(d, request):
    # The answer names the request's slot and has its frame type.
    return len(d) >= 5 and not d[2] & 0x80 and d[2] == request[2] & 0x7F and d[3] == request[3]


def acknowledges(a, s):
    # a lies at or after s in the window of 31.
    return (a - s) % 64 <= 31


def main():
    with open(sys.argv[1]) as f:
        lines = [json.loads(x) for x in f if x.strip()]

    # Loss, copies and overtaking all happened where every reply was right.
    acts = [(l['act'], l.get('note', '')) for _, l, _ in frames(lines, 'lossy')]
    for what in ('lost', 'copy', 'overtakes'):
        n = sum(1 for _, note in acts if note == what)
        check(n > 0, f'lossy: {n} datagrams {what}')

    # A lost request goes again after 300 ms.
    dropped = [(l, d) for _, l, d in frames(lines, 'resend') if l.get('note') == 'first send dropped']
    check(len(dropped) == 1, 'resend: one first send dropped')
    if dropped:
        l0, d0 = dropped[0]
        again = [l for _, l, d in frames(lines, 'resend') if l['dir'] == 'ab' and l['act'] == 'fwd' and key(d) == key(d0)]
        delay = again[0]['t'] - l0['t'] if again else None
        check(delay is not None and 290 <= delay <= 1500, f'resend: sent again after {delay} ms')

    # A doubled request: the copy is dropped and acknowledged within about
    # 100 ms, and answered no second time.
    copies = [(n, l, d) for n, l, d in frames(lines, 'duplicate') if l.get('note') == 'copy']
    check(len(copies) == 1, 'duplicate: one copy')
    if copies:
        n0, l0, d0 = copies[0]
        later = [(l, d) for _, l, d in frames(lines[n0 + 1:], 'duplicate') if l['dir'] == 'ba']
        # An acknowledge frame, or any frame that carries the acknowledgement
        # (which makes the acknowledge frame needless).
        acks = [(l['t'] - l0['t'], d[3]) for l, d in later if acknowledges(d[1], d0[0])]
        check(bool(acks) and acks[0][0] <= 350,
              f'duplicate: acknowledged {acks[0][0] if acks else None} ms after the copy'
              f' by a frame of type {acks[0][1] if acks else None:#04x}' if acks else 'duplicate: not acknowledged')
        answers = {d[0] for _, l, d in frames(lines, 'duplicate') if l['dir'] == 'ba' and is_answer_to(d, d0)}
        check(len(answers) == 1, f'duplicate: answered once (sequence numbers {sorted(answers)})')

    # A frame ahead waits for the gap: while the held request is missing, B
    # answers and acknowledges nothing of the one behind it.
    behind = [n for n, l, _ in frames(lines, 'hold') if l.get('note') == 'the request behind the held one']
    check(len(behind) >= 1, f'hold: {len(behind)} requests passed a held one')
    for n1 in behind[:1]:
        d1 = bytes.fromhex(lines[n1]['hex'])
        n2 = next((n for n in range(n1 + 1, len(lines)) if lines[n].get('note') == 'held request released'), None)
        check(n2 is not None, 'hold: the held request released')
        if n2 is None:
            continue
        dh = bytes.fromhex(lines[n2]['hex'])
        check((d1[0] - dh[0]) % 64 == 1, f'hold: sequence {d1[0]} passed ahead of {dh[0]}')
        gap = [d for _, l, d in frames(lines[n1 + 1:n2]) if l['dir'] == 'ba']
        span = round(lines[n2]['t'] - lines[n1]['t'])
        check(not any(is_answer_to(d, d1) for d in gap),
              f'hold: no answer to the frame ahead in the {span} ms of the gap ({len(gap)} frames of B)')
        check(not any(d[1] != 0xFF and d[1] == d1[0] for d in gap), 'hold: the frame ahead not acknowledged in the gap')
        after = [l['t'] - lines[n2]['t'] for _, l, d in frames(lines[n2 + 1:]) if l['dir'] == 'ba' and is_answer_to(d, d1)]
        check(bool(after), f'hold: answered {after[0] if after else None} ms after the gap was filled')

    # Ten sends, about 300 ms apart, then nothing more of it.
    gone = [(l, d) for _, l, d in frames(lines, 'giveup') if l.get('note') == 'every send of this request dropped']
    times = [l['t'] for l, _ in gone]
    check(len(gone) == 10, f'giveup: {len(gone)} sends')
    if gone:
        check(len({key(d) for _, d in gone}) == 1, 'giveup: all of one request')
        gaps = [b - a for a, b in zip(times, times[1:])]
        check(all(g >= 290 for g in gaps), f'giveup: sends apart by {[round(g) for g in gaps]} ms')
        end = next((l['t'] for l in lines if l.get('act') == 'phase' and l['phase'] == 'end'), None)
        check(end is not None and end - times[-1] >= 1500,
              f'giveup: no eleventh send in {end and round(end - times[-1])} ms after the tenth')

    # Nothing acknowledged: 32 requests in flight, the packets beyond them
    # discarded, never sent.
    flight = {}
    for _, l, d in frames(lines, 'blackout'):
        if l['dir'] == 'ab' and d[2] & 0x80 and 0x10 <= d[3] <= 0x4F:
            first, _ = flight.get(key(d), (l['t'], l['t']))
            flight[key(d)] = (first, l['t'])
    most = max((sum(1 for a, b in flight.values() if a <= t <= b) for t, _ in flight.values()), default=0)
    check(most == 32, f'blackout: at most {most} requests in flight')
    check(len(flight) == 32, f'blackout: {len(flight)} of 48 requests sent')

    # A stranger's info query is answered.
    answers = [d for _, l, d in frames(lines) if l['dir'] == 'sb']
    check(any(len(d) == 103 and d[3] == 0x04 and d[0] == 0xFF and d[2] == 0 for d in answers),
          f'stranger: {len(answers)} answers to its info query')

    # A connect from a linked client removes the link and makes none; its
    # resend makes a new one.
    again = next((n for n, l in enumerate(lines) if l.get('note') == 'connect again'), None)
    resent = next((n for n, l in enumerate(lines) if l.get('note') == 'connect resent'), None)
    check(again is not None and resent is not None, 'reconnect: the connect frame twice')
    if again is not None and resent is not None:
        def connect_answers(part):
            return [l for _, l, d in frames(part) if l['dir'] == 'ba' and d[3] == CONNECT and not d[2] & 0x80]
        check(not connect_answers(lines[again:resent]), 'reconnect: the first one answered by no link')
        new = connect_answers(lines[resent:])
        check(bool(new), f'reconnect: the resend answered after {new and round(new[0]["t"] - lines[resent]["t"])} ms')

    # A connect resent across its held answer. B takes the resend for what
    # it is and answers it again: A's link stands, it connects no more. The
    # older server drops the link instead: A connects anew (a connect of
    # another sequence number), and its read is answered on the new link.
    for up, down, anew in (('fab', 'fba', False), ('oab', 'oba', True)):
        part = [(n, l, d) for n, l, d in frames(lines, 'crossing') if l['dir'] in (up, down)]
        held = [n for n, l, d in part if l.get('note') == 'connect answer held']
        crossed = [n for n, l, d in part if l.get('note') == 'connect resent across the answer']
        check(len(held) == 1 and len(crossed) == 1 and crossed[0] > held[0],
              f'crossing {up}: the answer held, the resend passed it ({len(held)}, {len(crossed)})')
        connects = [d for _, l, d in part if l['dir'] == up and d[3] == CONNECT and d[2] & 0x80]
        numbers = sorted({d[0] for d in connects})
        answers = [d for _, l, d in part if l['dir'] == down and d[3] == CONNECT and not d[2] & 0x80]
        if anew:
            check(len(numbers) >= 2, f'crossing {up}: connected anew (connect sequence numbers {numbers})')
        else:
            check(len(numbers) == 1, f'crossing {up}: no new connection (connect sequence numbers {numbers})')
            check(len(answers) >= 2, f'crossing {up}: the resend answered too ({len(answers)} answers)')
        reads = [d for _, l, d in part if l['dir'] == up and d[2] & 0x80 and 0x30 <= d[3] <= 0x3F]
        read_answers = [d for _, l, d in part if l['dir'] == down and not d[2] & 0x80 and 0x30 <= d[3] <= 0x3F]
        check(bool(reads) and bool(read_answers),
              f'crossing {up}: {len(reads)} sends of the read, {len(read_answers)} answers')

    # Where TCP reaches, it wins: the older attempt is closed with a
    # disconnect frame and carries no request.
    plain = [(l, d) for _, l, d in frames(lines) if l['dir'] in ('pab', 'pba')]
    tcp = [l for l in lines if l.get('act') == 'tcp']
    check(len(tcp) >= 1, f'tcp: {len(tcp)} connections passed')
    check(any(l['dir'] == 'pab' and d[3] == CONNECT for l, d in plain), 'tcp: the older connect was tried too')
    check(any(l['dir'] == 'pab' and d[3] == DISCONNECT for l, d in plain), 'tcp: the older link closed')
    check(not any(l['dir'] == 'pab' and 0x10 <= d[3] <= 0x4F for l, d in plain), 'tcp: no request over the older link')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
