// A request/acknowledge protocol: the requester raises req and holds it until ack, a one-cycle
// pulse; the responder acknowledges after a latency taken from a table, one entry of which (6)
// is too slow. A reset in the middle of one request cuts it short, and the simulation stops
// with a request outstanding. The monitor prints, at each rising edge of clk, the attempts of
//   disable iff (!rst_n) $rose(req) |-> ##[1:4] ack
// that fail, the counts of held, disabled and pending attempts, and every latency from
// $rose(req) to the first cycle (that one or later) with ack, leaving out the requests that a
// reset cuts short. Cycle k is the k-th rising edge,
// from 0; values are those before the edge's own assignments take effect.
`timescale 1ns / 1ns
module reqack;
  localparam int CYCLES = 120;
  reg clk = 0;
  always #5 clk = ~clk;

  reg rst_n = 0, req = 0, ack = 0;
  integer tb_cycle = 0, wait_left = 0, idle = 0, n = 0, reset_left = 0;
  reg reset_done = 0;
  integer latency[0:7];
  initial begin
    latency[0] = 2; latency[1] = 1; latency[2] = 4; latency[3] = 6;
    latency[4] = 3; latency[5] = 2; latency[6] = 5; latency[7] = 1;
  end

  always @(posedge clk) begin
    tb_cycle <= tb_cycle + 1;
    rst_n <= tb_cycle >= 3 && reset_left == 0;
    if (reset_left > 0) reset_left <= reset_left - 1;
    ack <= 0;
    if (!rst_n) begin
      req <= 0;
      wait_left <= 0;
      idle <= 2;
    end else if (req && !ack) begin
      if (n == 12 && wait_left == 5 && !reset_done) begin  // reset in mid-request
        reset_left <= 3;
        reset_done <= 1;
      end
      if (wait_left == 1) ack <= 1;
      wait_left <= wait_left - 1;
    end else if (req && ack) begin
      req <= 0;
      idle <= n % 3 + 1;
    end else if (idle > 0) begin
      idle <= idle - 1;
    end else begin
      req <= 1;
      wait_left <= latency[n % 8];
      n <= n + 1;
    end
  end

  // The monitor: the open attempts (those whose antecedent matched), each with its start.
  integer cycle = -1, failed = 0, held = 0, disabled = 0, pending = 0, i, kept;
  integer open[0:CYCLES];
  integer count = 0;
  integer edge_time[0:CYCLES];
  integer starts[0:CYCLES];
  integer head = 0, tail = 0;
  reg was_req = 0;
  always @(posedge clk) begin
    cycle = cycle + 1;
    edge_time[cycle] = $time;
    kept = 0;
    for (i = 0; i < count; i = i + 1)
      if (!rst_n) disabled = disabled + 1;
      else if (ack) held = held + 1;
      else if (cycle == open[i] + 4) begin
        failed = failed + 1;
        $display("FAIL ack start=%0d end=%0d", open[i], cycle);
      end else begin
        open[kept] = open[i];
        kept = kept + 1;
      end
    count = kept;
    if (!rst_n) disabled = disabled + 1;
    else if (cycle > 0 && req && !was_req) begin
      open[count] = cycle;
      count = count + 1;
    end else held = held + 1;
    // Latencies: every start not yet paired ends at the first cycle with ack, unless the
    // reset comes first (or at that cycle): then it is dropped.
    if (cycle > 0 && req && !was_req) begin
      starts[tail] = cycle;
      tail = tail + 1;
    end
    if (!rst_n)
      while (head < tail) begin
        $display("DISABLED ack start=%0d", starts[head]);
        head = head + 1;
      end
    else if (ack)
      while (head < tail) begin
        $display("LATENCY ack start=%0d end=%0d cycles=%0d time=%0d", starts[head], cycle,
                 cycle - starts[head], $time - edge_time[starts[head]]);
        head = head + 1;
      end
    was_req = req;
  end

  reg [8*128:1] dump;
  initial begin
    if ($value$plusargs("dump=%s", dump)) $dumpfile(dump);
    $dumpvars(0, reqack);
    repeat (CYCLES) @(posedge clk);
    #1;
    for (i = 0; i < count; i = i + 1) $display("PENDING ack start=%0d", open[i]);
    for (i = head; i < tail; i = i + 1) $display("UNMATCHED ack start=%0d", starts[i]);
    $display("SUMMARY ack cycles=%0d failed=%0d held=%0d disabled=%0d pending=%0d", cycle + 1,
             failed, held, disabled, count);
    $finish;
  end
endmodule
